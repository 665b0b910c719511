// Keeps the spotlight on its target: measured at once, again every 200 ms and
// on window resize; movements under half a pixel are not reported.
import { movedEnough, type Box } from "./geometry";

export const REMEASURE_MS = 200;

export interface TrackerPorts {
  measure(): Box | null;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  onResize(fn: () => void): () => void;
  changed(box: Box | null): void;
}

export function trackTarget(ports: TrackerPorts): () => void {
  let last: Box | null = null;
  const look = () => {
    const box = ports.measure();
    if (!movedEnough(last, box)) return;
    last = box;
    ports.changed(box);
  };
  ports.changed(null);
  look();
  const timer = ports.setInterval(look, REMEASURE_MS);
  const stopResize = ports.onResize(look);
  return () => {
    ports.clearInterval(timer);
    stopResize();
  };
}
