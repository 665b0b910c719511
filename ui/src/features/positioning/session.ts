// The run's positioning flows and the few things their views store, handed
// in once by the composition root (tab bodies and overlays get only a path).
import { KEYS, writeSetting, type KeyValueStorage } from "../../domain/settings";
import type { PositioningFlows } from "./flows";
import { usePositioningUi } from "./store";

interface Session {
  flows: PositioningFlows;
  storage: KeyValueStorage | null;
}

let session: Session | null = null;

export function installPositioning(flows: PositioningFlows, storage: KeyValueStorage | null, correctAll: boolean): () => void {
  const mine: Session = { flows, storage };
  session = mine;
  usePositioningUi.setState({ correctAll });
  return () => {
    if (session === mine) session = null;
  };
}

export function positioningFlows(): PositioningFlows {
  if (!session) throw new Error("positioning used before it was installed");
  return session.flows;
}

/** "Correct all POIs" on or off, kept on this device. */
export function setCorrectAllPois(on: boolean) {
  usePositioningUi.setState({ correctAll: on });
  if (!writeSetting(session?.storage ?? null, KEYS.correctAllPois, on ? "on" : "off"))
    console.warn("[Settings] could not store velmorant_correct_all_pois");
}

/** Whether a dot's drag turns the camera (the preview's drag asks). */
export function correctAllOn(): boolean {
  return usePositioningUi.getState().correctAll;
}
