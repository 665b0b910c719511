// The top of "POIs in image" in flight-data mode: the Correct all POIs
// switch, the line saying how far the camera was turned from the flight data
// (with Reset), and why the last drag could not be followed.
import { Switch } from "radix-ui";
import { RotateCcw } from "lucide-react";
import { Hint } from "../../components/Hint";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { CORRECT_ALL_LABEL, CORRECT_ALL_OFF_TEXT, CORRECT_ALL_ON_TEXT, RESET_TOOLTIP, correctedLine } from "./flightData";
import { positioningFlows, setCorrectAllPois } from "./session";
import { usePositioningUi } from "./store";
import "./positioning.css";

export function CorrectAllPanel({ path }: { path: string | null }) {
  const flightData = useModes((m) => m.flightData);
  const on = usePositioningUi((u) => u.correctAll);
  const refusal = usePositioningUi((u) => (u.refusal && u.refusal.path === path ? u.refusal.text : null));
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif ?? null);
  const state = useProject((p) => (path === null ? undefined : p.edits[path]));
  if (!flightData || path === null) return null;
  const line = exif ? correctedLine(exif, state) : null;
  return (
    <section className="correct-all" data-testid="correct-all">
      <label className="correct-all-row">
        <span className="correct-all-text">
          <span className="correct-all-label">{CORRECT_ALL_LABEL}</span>
          <span className="correct-all-line" data-testid="correct-all-line">
            {on ? CORRECT_ALL_ON_TEXT : CORRECT_ALL_OFF_TEXT}
          </span>
        </span>
        <Switch.Root className="switch" checked={on} onCheckedChange={setCorrectAllPois} aria-label={CORRECT_ALL_LABEL}>
          <Switch.Thumb className="switch-thumb" />
        </Switch.Root>
      </label>
      {line && (
        <div className="corrected" data-testid="corrected">
          <span className="corrected-text">
            {/* Laid out in two rows: the figures stay together beside Reset. */}
            <span className="corrected-head">{line.slice(0, line.indexOf(": ") + 2)}</span>
            <span className="corrected-figures">{line.slice(line.indexOf(": ") + 2)}</span>
          </span>
          <Hint text={RESET_TOOLTIP}>
            <button type="button" className="btn corrected-reset" onClick={() => positioningFlows().resetToFlight(path)}>
              <RotateCcw size={13} /> Reset
            </button>
          </Hint>
        </div>
      )}
      {refusal && (
        <p className="correct-all-refusal" role="alert" data-testid="correct-all-refusal">
          {refusal}
        </p>
      )}
    </section>
  );
}
