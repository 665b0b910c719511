import { RotateCcw } from "lucide-react";
import { useSyncExternalStore } from "react";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { savedEditsLine, useSavedEdits } from "../../state/savedEdits";
import { canReset, infoRows } from "./info";
import { confirmAndReset, type ResetPorts } from "./resetPhotoEdits";
import { cameraDescription, seamStore } from "./seams";

export function InfoTab(props: { path: string | null; reset: ResetPorts }) {
  const { path } = props;
  const photo = usePhotos((s) => (path === null ? undefined : s.photos.find((p) => p.path === path)));
  const edits = useProject((p) => (path === null ? undefined : p.edits[path]));
  const flightData = useModes((m) => m.flightData);
  const line = useSavedEdits((s) => savedEditsLine(s, path));
  useSyncExternalStore(seamStore.subscribe, seamStore.snapshot);
  if (!photo || path === null) return null;
  const rows = infoRows(path, photo.exif, edits, flightData, cameraDescription);
  return (
    <div className="info-tab">
      <h3 className="panel-heading">Quick EXIF</h3>
      <dl className="info-rows" id="onboarding-exif" data-testid="info-rows">
        {rows.map((r) => (
          <div className="info-row" key={r.label}>
            <dt>{r.label}</dt>
            <dd title={r.value}>{r.value}</dd>
          </div>
        ))}
      </dl>
      {(canReset(edits) || line !== null) && (
        <div className="info-reset">
          <button
            type="button"
            className="btn info-reset-button"
            disabled={line !== null}
            onClick={() => void confirmAndReset(path, props.reset)}
          >
            <RotateCcw size={14} /> Reset Image Edits
          </button>
          {line !== null && <p className="panel-line">{line}</p>}
        </div>
      )}
    </div>
  );
}
