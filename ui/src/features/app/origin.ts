// Wires the shoot origin into the frame: its flows over the project stores
// with the shell's warning box, and the photographed-address and house-pin
// cards at the top of POI Search.
import { settingsReader } from "../../domain/settings";
import type { PhotoEditState } from "../../domain/photoEdit";
import { confirm as shellConfirm } from "../../shell";
import { useFolderOrigin } from "../../state/folderOrigin";
import { photoByPath, usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { consoleLogger, readCameraSettings } from "../camera";
import { createOriginFlows, installOrigin, OriginCards, shotOf, type Shot } from "../origin";
import { defaultAnchorLabelOffset, photoCamera } from "../positioning";
import { registerTabTop } from "../tool-panel";
import type { AppContext } from "./bootstrap";

export function startOrigin(ctx: AppContext): () => void {
  const settings = readCameraSettings(settingsReader(ctx.storage), consoleLogger);
  const flows = createOriginFlows({
    photoPaths: () => usePhotos.getState().photos.map((p) => p.path),
    edits: () => useProject.getState().edits,
    setEdits: (changes) =>
      useProject.setState((s) => {
        const edits: Record<string, PhotoEditState> = { ...s.edits };
        for (const [p, st] of changes) edits[p] = st;
        return { edits };
      }),
    folderOrigin: () => useFolderOrigin.getState().origin,
    setFolderOrigin: (origin) => useFolderOrigin.setState({ origin }),
    confirm: (text, o) => shellConfirm(text, { title: o.title, kind: "warning", okLabel: "Continue", cancelLabel: "Cancel" }),
    shots: () => {
      const edits = useProject.getState().edits;
      const out: Shot[] = [];
      for (const p of usePhotos.getState().photos) {
        const s = p.exif ? shotOf(p.exif, edits[p.path], settings) : null;
        if (s) out.push(s);
      }
      return out;
    },
    defaultPinLabelOffset: (path) => {
      const exif = photoByPath(path)?.exif;
      const cam = exif ? photoCamera(exif, useProject.getState().edits[path], settings, true) : null;
      return cam ? defaultAnchorLabelOffset(cam.imageWidth) : null;
    },
    log: (...a) => console.log(...a),
  });
  const stops = [installOrigin({ flows, settings }), registerTabTop("poi-search", OriginCards)];
  return () => stops.forEach((s) => s());
}
