// The Auto POI tab: the category choice, the pin count and distance, the
// button with what it did (or why it will not run), the run's pins and Undo,
// then the label arrangement.
import { Eye, EyeOff, Sparkles, Star, Trash2 } from "lucide-react";
import { Switch } from "radix-ui";
import { useStore } from "zustand";
import { Hint } from "../../components/Hint";
import { SliderRow } from "../../components/SliderRow";
import { AUTO_POI_PRESETS, category, presetOf, type AutoPoiPreset } from "../../domain/categories";
import type { Units } from "../../domain/formats";
import { AUTO_POI_CATEGORIES } from "../../domain/settings";
import { useFavorites } from "../../state/favorites";
import { useProject } from "../../state/project";
import { ArrangePanel } from "../arrange";
import { usePlacesUi } from "../places";
import { categoryIcon, ICON_STROKE_WIDTH } from "../preview";
import { maxDistanceScale, maxDistanceText, metresOfSlider, sliderValueOf } from "./distanceSlider";
import {
  AUTO_POI_HINT,
  AUTO_POI_TEXTS as T,
  FAMILY_LINE,
  FINDING_PLACES,
  OUTDATED_RUN,
  roomHint,
  ruleSentence,
  shownRunSentence,
  undoPreview,
} from "./sentences";
import { autoPoiView, type RunPinRow } from "./view";
import "./autoPoi.css";

export function CategoryIcon({ id, size = 15 }: { id: string; size?: number }) {
  const colour = category(id)?.color ?? "currentColor";
  return (
    <svg
      className="ap-icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={colour}
      strokeWidth={ICON_STROKE_WIDTH}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d={categoryIcon(id).d} />
    </svg>
  );
}

function CategoryChoice() {
  const { settings } = autoPoiView();
  const selectedOnly = settings.store((s) => s.selectedOnly);
  const selected = settings.store((s) => s.selected);
  const preset = presetOf(selected);
  return (
    <>
      <div className="ap-row ap-inline" data-testid="auto-poi-selected-only">
        <span>{T.selectedOnly}</span>
        <Switch.Root
          className="switch"
          checked={selectedOnly}
          onCheckedChange={(on) => settings.setSelectedOnly(on)}
          aria-label={T.selectedOnly}
          data-testid="auto-poi-selected-only-switch"
        >
          <Switch.Thumb className="switch-thumb" />
        </Switch.Root>
      </div>
      {selectedOnly ? (
        <>
          <div className="ap-presets" data-testid="auto-poi-presets">
            {(Object.keys(AUTO_POI_PRESETS) as AutoPoiPreset[]).map((name) => (
              <button
                key={name}
                type="button"
                className={`chip${preset === name ? " is-on" : ""}`}
                aria-pressed={preset === name}
                data-testid={`auto-poi-preset-${name.toLowerCase()}`}
                onClick={() => settings.setSelected(AUTO_POI_PRESETS[name])}
              >
                {name}
              </button>
            ))}
            {preset === null && (
              <span className="ap-custom" data-testid="auto-poi-custom">
                {T.customPreset}
              </span>
            )}
          </div>
          <div className="ap-grid" role="group" aria-label="Categories">
            {AUTO_POI_CATEGORIES.map((id) => {
              const on = selected.includes(id);
              return (
                <button
                  key={id}
                  type="button"
                  className={`ap-category${on ? " is-on" : ""}`}
                  aria-pressed={on}
                  data-testid={`auto-poi-category-${id}`}
                  onClick={() => settings.toggleCategory(id)}
                >
                  <CategoryIcon id={id} />
                  <span>{category(id)?.label ?? id}</span>
                </button>
              );
            })}
          </div>
        </>
      ) : (
        <p className="panel-line ap-family" data-testid="auto-poi-family">
          {FAMILY_LINE}
        </p>
      )}
    </>
  );
}

function CountAndDistance({ path, units }: { path: string; units: Units }) {
  const view = autoPoiView();
  const pinCount = view.settings.store((s) => s.pinCount);
  const maxDistanceM = view.settings.store((s) => s.maxDistanceM);
  // Re-read the photo's notes whenever its state, the places, the starred places or the categories move.
  useProject((p) => p.edits[path]);
  useProject((p) => p.places);
  useFavorites((f) => f.items);
  usePlacesUi((u) => u.starred);
  usePlacesUi((u) => u.prefs);
  view.settings.store((s) => `${s.selectedOnly}|${s.selected.join()}`);
  const room = roomHint(pinCount, view.shownPins(path));
  const scale = maxDistanceScale(units);
  const starredCut = view.starredCut(path);
  const reach = view.reachNote(path);
  return (
    <>
      <SliderRow className="ap-row"
        label={T.howManyPins}
        value={pinCount}
        format={String}
        min={3}
        max={8}
        step={1}
        onChange={(n) => view.settings.setPinCount(n)}
        testId="auto-poi-count"
      />
      {room && (
        <p className="ap-note" data-testid="auto-poi-room">
          {room}
        </p>
      )}
      {view.hasStarred() && (
        <p className="ap-starred" data-testid="auto-poi-starred-first">
          <Star size={13} fill="currentColor" /> {T.starredFirst}
        </p>
      )}
      {starredCut && (
        <p className="ap-note" data-testid="auto-poi-starred-reach">
          {starredCut}
        </p>
      )}
      <SliderRow className="ap-row"
        label={T.distanceFromDrone}
        value={sliderValueOf(maxDistanceM, units)}
        format={() => maxDistanceText(maxDistanceM, units)}
        min={scale.min}
        max={scale.max}
        step={scale.step}
        onChange={(v) => view.settings.setMaxDistance(metresOfSlider(v, units))}
        testId="auto-poi-distance"
      />
      {reach && (
        <p className="ap-note" data-testid="auto-poi-reach">
          {reach}
        </p>
      )}
    </>
  );
}

function PinRow({ path, pin }: { path: string; pin: RunPinRow }) {
  const view = autoPoiView();
  const starLabel = pin.starred ? T.removeFromFavorites : T.saveToFavorites;
  const showLabel = pin.shown ? T.hideInImage : T.showInImage;
  return (
    <li className={`ap-pin${pin.shown ? "" : " is-hidden"}`} data-testid="auto-poi-pin">
      <span className="ap-pin-name" data-testid="auto-poi-pin-name">
        {pin.name}
      </span>
      <Hint text={starLabel}>
        <button
          type="button"
          className={`btn btn-ghost btn-icon ap-pin-star${pin.starred ? " is-on" : ""}`}
          aria-label={starLabel}
          aria-pressed={pin.starred}
          data-testid="auto-poi-pin-star"
          onClick={() => view.toggleStar(path, pin.id)}
        >
          <Star size={14} fill={pin.starred ? "currentColor" : "none"} />
        </button>
      </Hint>
      {pin.inFrame ? (
        <Hint text={showLabel}>
          <button
            type="button"
            className="btn btn-ghost btn-icon"
            aria-label={showLabel}
            aria-pressed={pin.shown}
            data-testid="auto-poi-pin-show"
            onClick={() => view.toggleShown(path, pin.id)}
          >
            {pin.shown ? <Eye size={14} /> : <EyeOff size={14} />}
          </button>
        </Hint>
      ) : (
        <span className="ap-tag" data-testid="auto-poi-pin-not-in-frame">
          {T.notInFrame}
        </span>
      )}
      <Hint text={T.removeEverywhere}>
        <button
          type="button"
          className="btn btn-ghost btn-icon"
          aria-label={T.removeEverywhere}
          data-testid="auto-poi-pin-remove"
          onClick={() => view.removeEverywhere(path, pin.id)}
        >
          <Trash2 size={14} />
        </button>
      </Hint>
    </li>
  );
}

function RunResult({ path }: { path: string }) {
  const view = autoPoiView();
  const state = useProject((p) => p.edits[path]);
  useProject((p) => p.places);
  useFavorites((f) => f.items);
  const run = state?.autoPoiRun ?? null;
  if (state?.autoPoiRunOutdated && !run)
    return (
      <p className="ap-sentence" data-testid="auto-poi-outdated">
        {OUTDATED_RUN}
      </p>
    );
  if (!run) return null;
  const sentence = run.line + (run.rule ? ruleSentence(run.maxDistanceM, view.distanceText) : "");
  const pins = view.runPins(path);
  const undoable = view.undoable(path);
  return (
    <>
      <p className="ap-sentence" data-testid="auto-poi-sentence">
        {shownRunSentence(run.at, sentence, view.startedAt)}
      </p>
      {run.searchNote && (
        <p className="ap-note" data-testid="auto-poi-search-note">
          {run.searchNote}
        </p>
      )}
      {pins.length > 0 && (
        <section className="ap-pins" data-testid="auto-poi-pins">
          <h4 className="ap-subheading">{T.pinsFromRun}</h4>
          <ul className="ap-pin-list">
            {pins.map((p) => (
              <PinRow key={p.id} path={path} pin={p} />
            ))}
          </ul>
        </section>
      )}
      <div className="ap-links">
        {undoable > 0 && (
          <button type="button" className="link-button" data-testid="auto-poi-undo" onClick={() => view.undo(path)}>
            {T.undo}
          </button>
        )}
        <button type="button" className="link-button" data-testid="auto-poi-open-pois" onClick={() => view.openPoisInImage()}>
          {T.openInPoisInImage}
        </button>
      </div>
      {undoable > 0 && (
        <p className="ap-note" data-testid="auto-poi-undo-preview">
          {undoPreview(undoable)}
        </p>
      )}
    </>
  );
}

function RunBlock({ path }: { path: string }) {
  const view = autoPoiView();
  const st = useStore(view.flow.store, (s) => s.byPath[path]);
  useProject((p) => p.edits[path]);
  view.settings.store((s) => s.selectedOnly + s.selected.join());
  const reason = view.blockingReason(path);
  const hasRun = useProject((p) => !!p.edits[path]?.autoPoiRun || !!p.edits[path]?.autoPoiRunOutdated);
  const loading = st?.kind === "loading";
  return (
    <>
      <Hint text={reason ?? AUTO_POI_HINT}>
        <span className="ap-button-wrap">
          <button
            type="button"
            className="btn btn-primary ap-button"
            data-testid="auto-poi-run"
            disabled={loading || reason !== null || !view.hasSearchCentre(path)}
            onClick={() => void view.flow.run(path)}
          >
            {loading ? <span className="spinner" aria-hidden="true" /> : <Sparkles size={14} />} {T.button}
          </button>
        </span>
      </Hint>
      {loading ? (
        <p className="ap-sentence ap-loading" data-testid="auto-poi-loading">
          {FINDING_PLACES}
        </p>
      ) : st?.kind === "error" ? (
        <div className="ap-error" data-testid="auto-poi-error">
          <p className="ap-sentence">{st.sentence}</p>
          <button type="button" className="btn" data-testid="auto-poi-try-again" onClick={() => void view.flow.run(path)}>
            {T.tryAgain}
          </button>
        </div>
      ) : st?.kind === "undone" && !hasRun ? (
        <p className="ap-sentence" data-testid="auto-poi-undone">
          {st.sentence}
        </p>
      ) : reason !== null && !hasRun ? (
        <p className="ap-blocked" data-testid="auto-poi-blocked">
          {reason}
        </p>
      ) : (
        <RunResult path={path} />
      )}
    </>
  );
}

export function AutoPoiTab({ path }: { path: string | null }) {
  const units = usePlacesUi((u) => u.prefs.units);
  const hasRun = useProject((p) => (path === null ? false : !!p.edits[path]?.autoPoiRun));
  if (path === null) return null;
  return (
    <section className="ap" data-testid="auto-poi">
      <h3 className="panel-heading">Auto POI</h3>
      <CategoryChoice />
      <CountAndDistance path={path} units={units} />
      <RunBlock path={path} />
      {hasRun && <ArrangePanel path={path} />}
    </section>
  );
}
