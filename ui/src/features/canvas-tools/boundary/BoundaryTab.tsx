// The Boundary tab: drawing and its state, the closed boundary's actions and
// point editing, the open-boundary notes, the style, the grid and the help.
import { Switch } from "radix-ui";
import { Check, Undo2 } from "lucide-react";
import { Hint } from "../../../components/Hint";
import type { BlockMarker } from "../../../domain/photoEdit";
import { useCanvasModes } from "../../../state/canvasModes";
import { useProject } from "../../../state/project";
import { useEditingWaits } from "../../../state/savedEdits";
import { hasCurvedSides } from "../../sidecars";
import { ENTER_TO_CLOSE, drawingWithTextsNote, openBoundaryNote, pointCountText, shapeClosedText } from "../messages";
import { BoundaryHelp } from "./BoundaryHelp";
import { setBoundaryGrid, useBoundaryGrid } from "./grid";
import { canUndo, isClosed, pointCount, textCount } from "./record";
import { StyleSection } from "./StyleSection";
import {
  CLEAR, CURVED_SIDES, DRAWING, EDITING_POINTS, EDITING_POINTS_EXPLAINED, EDIT_POINTS, EDIT_POINTS_HINT, EDIT_SHAPE, GRID_NOTE,
  SHOW_GRID, START_DRAWING, UNDO, UNDO_HINT,
} from "./texts";
import { clearBoundary, editShape, togglePointEditing, toggleDrawing, undoLastPoint } from "./tool";
import "./boundary.css";

function ClosedControls(props: { marker: BlockMarker; disabled: boolean; editing: boolean }) {
  const d = props.disabled;
  return (
    <>
      <p className="bd-closed" data-testid="boundary-closed">
        <Check size={14} className="bd-tick" />
        {shapeClosedText(pointCount(props.marker))}
      </p>
      <div className="bd-actions">
        <button type="button" className="btn" disabled={d} onClick={editShape} data-testid="boundary-edit-shape">
          {EDIT_SHAPE}
        </button>
        <button type="button" className="btn" disabled={d} onClick={() => void clearBoundary()} data-testid="boundary-clear">
          {CLEAR}
        </button>
      </div>
      <Hint text={EDIT_POINTS_HINT}>
        <button
          type="button"
          className={`btn bd-edit-points${props.editing ? " is-on" : ""}`}
          aria-pressed={props.editing}
          disabled={d}
          onClick={() => togglePointEditing()}
          data-testid="boundary-edit-points"
        >
          {EDIT_POINTS}
        </button>
      </Hint>
      {props.editing && (
        <div className="bd-editing" data-testid="boundary-editing">
          <p className="bd-editing-title">{EDITING_POINTS}</p>
          <p className="bd-note">{EDITING_POINTS_EXPLAINED}</p>
        </div>
      )}
    </>
  );
}

function DrawControls(props: { marker: BlockMarker | null; disabled: boolean; drawing: boolean }) {
  const { marker: m, drawing } = props;
  const d = props.disabled;
  const n = pointCount(m);
  const withTexts = drawing ? drawingWithTextsNote(textCount(m), n) : null;
  return (
    <>
      <div className="bd-actions">
        <button
          type="button"
          className={`btn ${drawing ? "bd-drawing" : "btn-primary"}`}
          aria-pressed={drawing}
          disabled={d}
          onClick={toggleDrawing}
          data-testid="boundary-draw"
        >
          {drawing ? DRAWING : START_DRAWING}
        </button>
        {!drawing && n > 0 && (
          <>
            <button type="button" className="btn" disabled={d} onClick={editShape} data-testid="boundary-edit-shape">
              {EDIT_SHAPE}
            </button>
            <button type="button" className="btn" disabled={d} onClick={() => void clearBoundary()} data-testid="boundary-clear">
              {CLEAR}
            </button>
          </>
        )}
      </div>
      {drawing && n > 0 && (
        <div className="bd-status">
          <p className="bd-count" data-testid="boundary-count">
            <span>{pointCountText(n)}</span>
            {n >= 3 && <span className="bd-enter">{ENTER_TO_CLOSE}</span>}
          </p>
          {canUndo(m) && (
            <Hint text={UNDO_HINT}>
              <button type="button" className="btn bd-undo" disabled={d} onClick={() => undoLastPoint()} data-testid="boundary-undo">
                <Undo2 size={14} />
                {UNDO}
              </button>
            </Hint>
          )}
        </div>
      )}
      {withTexts && (
        <p className="bd-note" data-testid="boundary-texts-note">
          {withTexts}
        </p>
      )}
      {!drawing && n > 0 && (
        <p className="bd-note bd-open-note" data-testid="boundary-open-note">
          {openBoundaryNote(n)}
        </p>
      )}
    </>
  );
}

function GridSwitch() {
  const on = useBoundaryGrid((g) => g.on);
  return (
    <section className="bd-section">
      <label className="bd-grid-row">
        <span className="bd-grid-text">
          <span>{SHOW_GRID}</span>
          <span className="bd-note">{GRID_NOTE}</span>
        </span>
        <Switch.Root className="switch" checked={on} onCheckedChange={setBoundaryGrid} aria-label={SHOW_GRID} data-testid="boundary-grid-switch">
          <Switch.Thumb className="switch-thumb" />
        </Switch.Root>
      </label>
    </section>
  );
}

export function BoundaryTab({ path }: { path: string | null }) {
  const state = useProject((p) => (path === null ? undefined : p.edits[path]));
  const blocked = useEditingWaits(path);
  const drawing = useCanvasModes((c) => c.boundaryMode);
  const editing = useCanvasModes((c) => c.boundaryEdit);
  if (path === null) return null;
  const m = state?.blockMarker ?? null;
  const closed = isClosed(m) && !drawing;
  return (
    <div className="boundary-tab" data-testid="boundary-tab">
      <section className="bd-section">
        <h3 className="panel-heading">Boundary</h3>
        {closed ? <ClosedControls marker={m!} disabled={blocked} editing={editing} /> : <DrawControls marker={m} disabled={blocked} drawing={drawing} />}
        {state && hasCurvedSides(state) && (
          <p className="bd-note bd-warning" data-testid="boundary-curved">
            {CURVED_SIDES}
          </p>
        )}
      </section>
      {m && pointCount(m) > 0 && <StyleSection marker={m} disabled={blocked} />}
      <GridSwitch />
      <BoundaryHelp />
    </div>
  );
}
