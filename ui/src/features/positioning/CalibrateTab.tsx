// The Calibrate tab (calibration mode): the photo's calibration status with
// the anchor's address search, the anchor style's place, and the fine tune.
import { Collapsible, Slider } from "radix-ui";
import { CheckCircle2, ChevronRight, CircleDashed, Crosshair, MapPin, Pencil } from "lucide-react";
import { useEffect, useState } from "react";
import { ActionButton } from "../../components/ActionButton";
import { Hint } from "../../components/Hint";
import { useAnchorMode } from "../../state/anchorMode";
import { useAnchorRing } from "../../state/anchorRing";
import { useLastAddress } from "../../state/lastAddress";
import { editsOf, useProject } from "../../state/project";
import { usePhotos } from "../../state/photos";
import { MarkerStyleEditor } from "../canvas-tools";
import { AddressSearchBox } from "../place-search";
import { ACTION_IDS } from "./actions";
import { isPendingAnchor, useText, reusingText } from "./calibration";
import { defaultAnchorLabelOffset } from "./flightData";
import { imageWidthOf } from "./flows";
import { positionOf } from "./gps";
import { positioningFlows } from "./session";
import { usePositioningUi } from "./store";
import "./positioning.css";

export const RING_NOTE = "The ring marks the point until you pick an address. It does not appear in exports.";
export const CALIBRATION_EXPLAINED = "Calibration maps the image to real-world coordinates, enabling accurate POI placement.";
export const CLICK_ON_IMAGE = "Click on the image...";

/** A fine-tune value with its sign and one decimal. */
export function signedDegrees(v: number): string {
  const r = Math.round(v * 10) / 10;
  return `${r < 0 ? "-" : "+"}${Math.abs(r).toFixed(1)}°`;
}

function Status(props: { kind: "pending" | "ok" | "none"; children: string }) {
  const Icon = props.kind === "ok" ? CheckCircle2 : props.kind === "pending" ? Crosshair : CircleDashed;
  return (
    <div className={`cal-status cal-status-${props.kind}`} data-testid="calibration-state">
      <Icon size={15} />
      <span>{props.children}</span>
    </div>
  );
}

function Pending({ path }: { path: string }) {
  const flows = positioningFlows();
  const anchor = useProject((p) => p.edits[path]?.anchor);
  const ring = useAnchorRing((r) => r.ring);
  const last = useLastAddress((a) => a.address);
  if (!anchor) return null;
  const ringShown = ring?.path === path && ring.x === anchor.pixelX && ring.y === anchor.pixelY;
  const click = { x: anchor.pixelX, y: anchor.pixelY };
  return (
    <>
      <Status kind="pending">Anchor placed</Status>
      {ringShown && (
        <p className="cal-note" data-testid="ring-note">
          {RING_NOTE}
        </p>
      )}
      <p className="cal-line">Now search for the anchor's real-world address:</p>
      {last && (
        <button type="button" className="btn cal-wide cal-use" data-testid="use-last" onClick={() => void flows.useLastFor(path)}>
          <MapPin size={14} />
          <span className="cal-ellipsis">{useText(last.name)}</span>
        </button>
      )}
      <AddressSearchBox
        placeholder="Search anchor address..."
        lastPickWins
        autoFocus
        testId="anchor-address"
        onPlace={(place) => void flows.calibrateWith(path, click, place)}
      />
      <div className="cal-actions">
        <button type="button" className="btn" data-testid="cancel-anchor" onClick={() => flows.reset(path)}>
          Cancel
        </button>
      </div>
    </>
  );
}

function AnchorName({ path, name }: { path: string; name: string }) {
  const flows = positioningFlows();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(name);
  const start = () => {
    setDraft(name);
    setEditing(true);
  };
  const commit = () => {
    setEditing(false);
    flows.renameAnchor(path, draft);
  };
  return (
    <div className="cal-field">
      <div className="cal-field-label">
        <span>Anchor address</span>
        {!editing && (
          <button type="button" className="link-button cal-edit" data-testid="anchor-edit" onClick={start}>
            <Pencil size={11} /> edit
          </button>
        )}
      </div>
      {editing ? (
        <input
          className="cal-name-input"
          data-testid="anchor-name-input"
          value={draft}
          autoFocus
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => setDraft(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              commit();
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              setEditing(false);
            }
          }}
        />
      ) : (
        <Hint text="Double-click to edit">
          <div className="cal-anchor-name" data-testid="anchor-name" onDoubleClick={start}>
            {name}
          </div>
        </Hint>
      )}
    </div>
  );
}

function Calibrated({ path }: { path: string }) {
  const flows = positioningFlows();
  const state = useProject((p) => p.edits[path]);
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif ?? null);
  const anchor = state?.anchor;
  if (!anchor) return null;
  const width = exif ? imageWidthOf(exif) : null;
  const offset = state?.anchorLabelOffset;
  const moved =
    !state?.anchorHidden && width !== null && typeof offset === "number" && offset !== defaultAnchorLabelOffset(width);
  return (
    <>
      <Status kind="ok">Calibrated</Status>
      <AnchorName path={path} name={anchor.name} />
      {anchor.address && anchor.address !== anchor.name && (
        <p className="cal-address" data-testid="anchor-address-line">
          {anchor.address}
        </p>
      )}
      <div className="cal-actions">
        {moved && (
          <button type="button" className="btn" data-testid="reset-position" onClick={() => flows.resetAnchorLabel(path)}>
            Reset position
          </button>
        )}
        <ActionButton id={ACTION_IDS.recalibrate} className="btn" />
        <ActionButton id={ACTION_IDS.reset} className="btn btn-ghost cal-reset" />
      </div>
    </>
  );
}

function NotCalibrated({ path }: { path: string }) {
  const anchorMode = useAnchorMode((m) => m.active);
  const reuse = usePositioningUi((u) => u.reuse);
  const last = useLastAddress((a) => a.address);
  const declined = usePositioningUi((u) => !!u.declined[path]);
  const reusable = !!last && !declined;
  return (
    <>
      <Status kind="none">Not calibrated</Status>
      {reusable ? (
        <>
          <p className="cal-reuse" data-testid="reusing">
            <MapPin size={13} />
            <span className="cal-ellipsis">{reusingText(last.name)}</span>
          </p>
          <p className="cal-line">Click this same point where it appears in this image.</p>
          <div className="cal-actions cal-actions-stack">
            <ActionButton id={ACTION_IDS.clickKnownPoint} className="btn btn-primary cal-wide">
              <Crosshair size={14} /> {anchorMode && reuse ? CLICK_ON_IMAGE : "Click the known point"}
            </ActionButton>
            <ActionButton id={ACTION_IDS.differentPoint} className="btn cal-wide" />
          </div>
        </>
      ) : (
        <>
          <p className="cal-line">{CALIBRATION_EXPLAINED}</p>
          <div className="cal-actions cal-actions-stack">
            <ActionButton id={ACTION_IDS.setAnchor} className="btn btn-primary cal-wide">
              <Crosshair size={14} /> {anchorMode ? CLICK_ON_IMAGE : "Set Anchor Point"}
            </ActionButton>
          </div>
        </>
      )}
    </>
  );
}

function FineSlider(props: { label: string; value: number; onChange(v: number): void; testId: string }) {
  return (
    <div className="fine-row" data-testid={props.testId}>
      <div className="fine-head">
        <span>{props.label}</span>
        <span className="fine-value" data-testid={`${props.testId}-value`}>
          {signedDegrees(props.value)}
        </span>
      </div>
      <Slider.Root
        className="range"
        min={-20}
        max={20}
        step={0.1}
        value={[props.value]}
        onValueChange={([v]) => props.onChange(v ?? 0)}
        aria-label={props.label}
      >
        <Slider.Track className="range-track">
          <span className="range-zero" style={{ left: "50%" }} />
        </Slider.Track>
        <Slider.Thumb className="range-thumb" aria-label={props.label} />
      </Slider.Root>
    </div>
  );
}

function FineTuning({ path }: { path: string }) {
  const flows = positioningFlows();
  const yaw = useProject((p) => p.edits[path]?.yawFineTune ?? 0);
  const pitch = useProject((p) => p.edits[path]?.pitchFineTune ?? 0);
  const [open, setOpen] = useState(false);
  return (
    <Collapsible.Root className="cal-panel" open={open} onOpenChange={setOpen} data-testid="fine-tuning">
      <Collapsible.Trigger className="cal-collapse">
        <ChevronRight size={14} className="cal-chevron" />
        <span className="panel-heading">Fine Tuning</span>
      </Collapsible.Trigger>
      <Collapsible.Content className="cal-collapse-body">
        <p className="cal-line">Adjust all POI positions globally if they appear slightly off.</p>
        <FineSlider label="Yaw (horizontal)" value={yaw} testId="fine-yaw" onChange={(v) => flows.setFineTune(path, { yaw: v })} />
        <FineSlider label="Pitch (vertical)" value={pitch} testId="fine-pitch" onChange={(v) => flows.setFineTune(path, { pitch: v })} />
        <div className="cal-actions">
          <button type="button" className="btn" disabled={yaw === 0 && pitch === 0} onClick={() => flows.resetFineTune(path)}>
            Reset offsets
          </button>
        </div>
      </Collapsible.Content>
    </Collapsible.Root>
  );
}

export function CalibrateTab({ path }: { path: string | null }) {
  const flows = positioningFlows();
  const anchor = useProject((p) => (path === null ? undefined : p.edits[path]?.anchor));
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif ?? null);
  const last = useLastAddress((a) => a.address);
  const declined = usePositioningUi((u) => (path === null ? false : !!u.declined[path]));
  const located = positionOf(exif) !== null;

  // With an address to reuse, an uncalibrated photo with a position waits for its click at once.
  useEffect(() => {
    if (path === null || !last || declined || !located) return;
    const s = editsOf(path);
    if (s?.anchor || s?.calibration) return;
    flows.enterAnchorMode({ reuse: true });
    // Once per photo shown: leaving anchor mode must not bring it back.
  }, [path, located]);

  if (path === null) return null;
  return (
    <div className="calibrate-tab" data-testid="calibrate-tab">
      <section className="cal-panel" id="onboarding-anchor-address" data-testid="calibration-status">
        <h3 className="panel-heading">Calibration Status</h3>
        {isPendingAnchor(anchor) ? <Pending path={path} /> : anchor ? <Calibrated path={path} /> : <NotCalibrated path={path} />}
      </section>
      <section className="cal-panel" data-testid="anchor-point">
        <h3 className="panel-heading">Anchor Point</h3>
        <MarkerStyleEditor />
      </section>
      <FineTuning path={path} />
    </div>
  );
}
