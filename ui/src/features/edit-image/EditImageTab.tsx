// The Edit image tab: Crop & Rotate (crop mode's controls while the frame is
// on the canvas), the Tone and Color sliders, Reset All and the before hint.
import { Slider } from "radix-ui";
import { Crop, RotateCcw, X } from "lucide-react";
import type { MouseEvent } from "react";
import { Hint } from "../../components/Hint";
import type { ToneAdjustments } from "../../domain/photoEdit";
import { useCropMode } from "../../state/cropMode";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import type { TabBodyProps } from "../tool-panel";
import { AdjustmentSlider } from "./AdjustmentSlider";
import {
  COLOR_SLIDERS, TONE_SLIDERS, allZero, resetAllAdjustments, resetSection, setAdjustment, type SliderDef,
} from "./adjustments";
import { ASPECTS, straightenText } from "./cropRules";
import {
  applyCropMode, canEnterCrop, cancelCropMode, chooseAspect, enterCropMode, removeCrop, resetCropRect, straighten,
  straightenDone,
} from "./cropSession";
import { usePictureLoaded } from "./pictureLoaded";
import "./editImage.css";

export const REMOVE_CROP_HINT = "Remove crop (non-destructive — original untouched)";
export const CROP_HINT = "Drag inside the frame to move the photo · drag handles to resize · slider rotates. Non-destructive.";
export const BEFORE_HINT = "Hold \\ for before";

/** Buttons of crop mode keep the keyboard focus where it was, so Enter and Escape still reach the frame. */
const keepFocus = (e: MouseEvent) => e.preventDefault();

function CropModeControls() {
  const aspect = useCropMode((s) => s.aspect);
  const angle = useCropMode((s) => s.rect?.angleDeg ?? 0);
  const slider = angle === 0 ? 0 : -angle;
  return (
    <div className="crop-mode" data-testid="crop-controls">
      <div className="crop-aspects" role="group" aria-label="Aspect ratio">
        {ASPECTS.map((a) => (
          <button
            key={a.id}
            type="button"
            className={`btn crop-aspect${aspect === a.id ? " crop-aspect-on" : ""}`}
            aria-pressed={aspect === a.id}
            data-testid={`aspect-${a.id}`}
            onMouseDown={keepFocus}
            onClick={() => chooseAspect(a.id)}
          >
            {a.label}
          </button>
        ))}
      </div>
      <div className="adj-row crop-straighten" data-testid="straighten">
        <div className="adj-head">
          <span className="adj-label">Straighten</span>
          <span className="adj-value" data-testid="straighten-value">
            {straightenText(angle)}
          </span>
        </div>
        <Slider.Root
          className="range adj-slider"
          min={-45}
          max={45}
          step={0.1}
          value={[slider]}
          aria-label="Straighten"
          onValueChange={([v]) => v !== undefined && straighten(v)}
          onValueCommit={() => straightenDone()}
        >
          <Slider.Track className="range-track adj-track">
            <span
              className="range-fill"
              style={{ left: `${Math.min(50, ((slider + 45) / 90) * 100)}%`, width: `${Math.abs(slider / 90) * 100}%` }}
            />
            <span className="range-zero" style={{ left: "50%" }} />
          </Slider.Track>
          <Slider.Thumb className="range-thumb" aria-label="Straighten" data-testid="straighten-thumb" />
        </Slider.Root>
      </div>
      <div className="crop-actions">
        <button type="button" className="btn btn-primary" data-testid="crop-apply" onMouseDown={keepFocus} onClick={applyCropMode}>
          Apply
        </button>
        <button type="button" className="btn" data-testid="crop-reset" onMouseDown={keepFocus} onClick={resetCropRect}>
          Reset
        </button>
        <button type="button" className="btn" data-testid="crop-cancel" onMouseDown={keepFocus} onClick={cancelCropMode}>
          Cancel
        </button>
      </div>
      <p className="panel-line crop-hint" data-testid="crop-hint">
        {CROP_HINT}
      </p>
    </div>
  );
}

function CropSection({ path }: { path: string }) {
  const hasCrop = useProject((p) => !!p.edits[path]?.crop);
  const cropping = useCropMode((s) => s.path === path);
  // Re-render when the picture loads or the photo's size becomes known.
  usePictureLoaded((s) => s.path);
  usePhotos((s) => s.photos.find((p) => p.path === path)?.exif);
  const ready = canEnterCrop(path);
  return (
    <section className="edit-section" data-testid="crop-section">
      <div className="edit-section-head">
        <h3 className="panel-heading">Crop &amp; Rotate</h3>
        {hasCrop && (
          <span className="edit-tag" data-testid="crop-active">
            active
          </span>
        )}
      </div>
      {cropping ? (
        <CropModeControls />
      ) : (
        <div className="crop-actions">
          <button type="button" className="btn" data-testid="crop-start" disabled={!ready} onClick={() => enterCropMode(path)}>
            <Crop size={14} />
            {hasCrop ? "Edit crop" : "Crop / Rotate"}
          </button>
          {hasCrop && (
            <Hint text={REMOVE_CROP_HINT}>
              <button type="button" className="btn" data-testid="crop-remove" onClick={() => removeCrop(path)}>
                <X size={14} />
                Remove
              </button>
            </Hint>
          )}
        </div>
      )}
    </section>
  );
}

function SliderSection(props: {
  path: string;
  title: string;
  resetHint: string;
  sliders: readonly SliderDef[];
  values: ToneAdjustments | null;
  testId: string;
}) {
  const { path, values } = props;
  return (
    <section className="edit-section" data-testid={props.testId}>
      <div className="edit-section-head">
        <h3 className="panel-heading">{props.title}</h3>
        <Hint text={props.resetHint}>
          <button
            type="button"
            className="btn btn-ghost edit-reset"
            data-testid={`${props.testId}-reset`}
            onClick={() => resetSection(path, props.sliders.map((s) => s.key))}
          >
            <RotateCcw size={12} />
            Reset
          </button>
        </Hint>
      </div>
      {props.sliders.map((def) => (
        // Keyed by the photo too: a slider never keeps another photo's handler.
        <AdjustmentSlider key={`${path}\n${def.key}`} def={def} value={values?.[def.key] ?? 0} onChange={(v) => setAdjustment(path, def.key, v)} />
      ))}
    </section>
  );
}

function ToneSections({ path }: { path: string }) {
  const values = useProject((p) => p.edits[path]?.adjustments ?? null);
  const zero = allZero(values);
  return (
    <>
      <SliderSection path={path} title="Tone" resetHint="Reset Tone section" sliders={TONE_SLIDERS} values={values} testId="tone" />
      <SliderSection path={path} title="Color" resetHint="Reset Color section" sliders={COLOR_SLIDERS} values={values} testId="color" />
      <div className="edit-footer">
        <button
          type="button"
          className={`btn edit-reset-all${zero ? " edit-dimmed" : ""}`}
          data-testid="reset-all"
          aria-disabled={zero}
          onClick={() => resetAllAdjustments(path)}
        >
          Reset All
        </button>
        <span className="edit-before" data-testid="before-hint">
          {BEFORE_HINT}
        </span>
      </div>
    </>
  );
}

export function EditImageTab({ path }: TabBodyProps) {
  if (path === null) return null;
  return (
    <div className="edit-tab" data-testid="edit-image-tab">
      <CropSection path={path} />
      <ToneSections path={path} />
    </div>
  );
}

