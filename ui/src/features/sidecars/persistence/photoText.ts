// A photo's document text as it would be written now, and whether it differs from the one read or written last.
import { fileName } from "../../../domain/photoOrder";
import type { PhotoEditState } from "../../../domain/photoEdit";
import { isRestoring } from "../../../state/sidecarFolder";
import { buildSidecarDocument, serializeSidecar } from "../document";
import { comparableText, hasContent } from "./contentRules";
import type { EngineContext } from "./context";

export function createPhotoText(ctx: EngineContext) {
  const { session, clock, identity, lastText, readStates, st, flight } = ctx;

  function buildText(p: string, state: PhotoEditState | undefined = session.photoState(p)): string {
    const prepared = session.prepareForSave ? session.prepareForSave(p, state ?? {}) : (state ?? {});
    const restoring = isRestoring(st());
    const known = identity.known(p);
    const doc = buildSidecarDocument({
      photoPath: p,
      fileName: fileName(p),
      exif: session.exif(p),
      state: prepared,
      pois: session.pois(),
      labelStyle: restoring ? null : session.labelStyle(),
      anchorStyle: restoring ? null : session.anchorStyle(),
      model: session.model(),
      appVersion: session.appVersion(),
      now: new Date(clock.now()).toISOString(),
      lastText: lastText.get(p) ?? null,
      fontName: session.fontName,
      newBoundaryLook: session.newBoundaryLook(),
      ...(ctx.distance.known ? { profileDistance: ctx.distance.value } : {}),
      ...(ctx.nextBoundary.known ? { nextBoundaryStyle: ctx.nextBoundary.value } : {}),
      identity: known?.ok ? known : null,
    });
    return serializeSidecar(doc);
  }

  function sameAsLast(p: string, text: string): boolean {
    const last = lastText.get(p);
    if (last === undefined) return false;
    return last === text || comparableText(last) === comparableText(text);
  }

  /** The photo's state differs from the one read from its sidecar (canonical texts, flight-data calibration aside). */
  function changedSinceRead(p: string): boolean {
    const read = readStates.get(p);
    const cur = session.photoState(p);
    if (!read) return hasContent(cur, flight());
    const projected = read.state.projectedPois;
    read.canonical ??= comparableText(buildText(p, read.state));
    return comparableText(buildText(p, { ...(cur ?? {}), projectedPois: projected })) !== read.canonical;
  }

  return { buildText, sameAsLast, changedSinceRead };
}

export type PhotoText = ReturnType<typeof createPhotoText>;
