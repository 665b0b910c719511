// The run's one edit runner, made by the frame at start; the views reach it here.
import type { EditRunner } from "./runner";

let current: EditRunner | null = null;

export function setEditRunner(r: EditRunner | null) {
  current = r;
}

export function editRunner(): EditRunner | null {
  return current;
}
