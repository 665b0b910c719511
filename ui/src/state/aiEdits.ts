// AI edits under way, shared by the AI tab, the batch bar above the filmstrip
// and the filmstrip's per-photo marks: the in-flight table (edit key → photo,
// action, phase) and the state of the batch, if one exists.
import { create } from "zustand";

export interface AiInFlight {
  path: string;
  action: string;
  phase: "generate" | "apply";
}

export interface AiBatch {
  action: string;
  total: number;
  done: number;
  ok: readonly string[];
  failed: readonly string[];
  skipped: readonly string[];
  running: boolean;
  cancelled?: "folder";
}

export interface AiEditsState {
  inFlight: Readonly<Record<string, AiInFlight>>;
  batch: AiBatch | null;
}

export const useAiEdits = create<AiEditsState>(() => ({ inFlight: {}, batch: null }));

/** One edit per photo and transform runs at a time: this key names it. */
export function aiEditKey(path: string, action: string): string {
  return `${path}::${action}`;
}

export type AiBatchMark = "running" | "ok" | "failed" | "skipped";

/** A photo's mark in the filmstrip while a batch exists, or null when it is not part of it. */
export function aiBatchMark(s: AiEditsState, path: string): AiBatchMark | null {
  const b = s.batch;
  if (!b) return null;
  if (b.ok.includes(path)) return "ok";
  if (b.failed.includes(path)) return "failed";
  if (b.skipped.includes(path)) return "skipped";
  return s.inFlight[aiEditKey(path, b.action)] ? "running" : null;
}
