// The run's origin flows and camera settings, handed in once by the
// composition root; the views reach them here.
import type { CameraSettings } from "../camera";
import type { OriginFlows } from "./flows";
import type { FolderQuestion } from "./question";

export interface OriginSession {
  flows: OriginFlows;
  settings: CameraSettings;
  /** The folder question, when this run asks it. */
  question?: FolderQuestion;
}

let current: OriginSession | null = null;

export function installOrigin(s: OriginSession): () => void {
  current = s;
  return () => {
    if (current === s) current = null;
  };
}

export function originSession(): OriginSession {
  if (!current) throw new Error("the shoot origin was used before it was installed");
  return current;
}
