// The POI Search tab: the category grid, "Search" and "Clear", the address
// box that adds one place, and the results with their states (idle, loading,
// error, empty, the list split into "In frame" and "Not in frame").
import { Search, TriangleAlert } from "lucide-react";
import { useSyncExternalStore } from "react";
import { Hint } from "../../components/Hint";
import { category } from "../../domain/categories";
import { formatDistance } from "../../domain/formats";
import { DISCOVER_CATEGORIES } from "../../domain/settings";
import { useProject } from "../../state/project";
import { usePlacesUi } from "../places";
import { categoryIcon, ICON_STROKE_WIDTH } from "../preview";
import { AddressSearchBox } from "./AddressSearchBox";
import { placeSearchPorts } from "./ports";
import {
  DISCOVER_EMPTY,
  DISCOVER_EMPTY_HINT,
  DISCOVER_IDLE,
  DISCOVER_LOADING,
  DISCOVER_UNREACHABLE,
  DISCOVER_UNREACHABLE_DETAIL,
  splitInFrame,
  type DiscoverState,
  type InFrameProjection,
} from "./discover";
import { isAdded, RESULT_SORTS, sortResults, type NearbyResult } from "./results";
import { poiSearch, usePoiSearchUi } from "./session";
import {
  ADD_ALL,
  ADD_ONE,
  ADDED_MARK,
  ADDRESS_NEEDS_POSE,
  ADDRESS_PLACEHOLDER,
  addTicked,
  CALIBRATE_FIRST,
  CALIBRATED_ANCHOR_LINE,
  NEARBY_HEADING,
  ratingHint,
  ratingText,
  resultsHeading,
  SEARCH_NEEDS_ACCOUNT,
  SORT_HINT,
} from "./texts";
import "./poiSearch.css";

export const IN_FRAME = "In frame";
export const NOT_IN_FRAME = "Not in frame";
export const TRY_AGAIN = "Try again";
const PLACEHOLDER_ROWS = 3;

function useDiscover(): DiscoverState {
  const { store } = poiSearch();
  return useSyncExternalStore(store.subscribe, store.getState);
}

/** The category's own outline icon, in its colour. */
export function CategoryIcon({ id, size = 16 }: { id: string; size?: number }) {
  const { d } = categoryIcon(id);
  return (
    <svg
      className="ps-category-icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={category(id)?.color ?? "currentColor"}
      strokeWidth={ICON_STROKE_WIDTH}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d={d} />
    </svg>
  );
}

/** Two columns of category toggles, in the order offered. */
export function CategoryGrid(props: { offered: readonly string[]; selected: readonly string[]; onToggle(id: string): void; testId?: string }) {
  return (
    <div className="ps-grid" role="group" aria-label="Categories" data-testid={props.testId ?? "ps-categories"}>
      {props.offered.map((id) => {
        const on = props.selected.includes(id);
        return (
          <button
            key={id}
            type="button"
            className={`ps-toggle${on ? " is-on" : ""}`}
            aria-pressed={on}
            data-category={id}
            onClick={() => props.onToggle(id)}
          >
            <CategoryIcon id={id} />
            <span className="ps-toggle-label">{category(id)?.label ?? id}</span>
          </button>
        );
      })}
    </div>
  );
}

function SearchButtons({ path, hasPose }: { path: string | null; hasPose: boolean }) {
  const selected = usePoiSearchUi((u) => u.selected);
  const loading = useDiscover().status === "loading";
  const session = poiSearch();
  // Without an account the web API has no places to answer: say so rather than fail as a network error.
  const local = placeSearchPorts().localSession;
  return (
    <>
      <div className="ps-actions">
        <button
          type="button"
          className="btn btn-primary ps-search"
          data-testid="ps-search"
          disabled={local || selected.length === 0 || !hasPose || loading || path === null}
          onClick={() => session.search(path)}
        >
          <Search size={14} /> Search
        </button>
        {selected.length > 0 && (
          <button type="button" className="btn btn-ghost" data-testid="ps-clear-categories" onClick={session.clearCategories}>
            Clear
          </button>
        )}
      </div>
      {local && (
        <p className="address-note" data-testid="ps-local-note">
          {SEARCH_NEEDS_ACCOUNT}
        </p>
      )}
    </>
  );
}

function AddressAdder({ path, disabled }: { path: string; disabled: boolean }) {
  const line = usePoiSearchUi((u) => (u.addressLine?.path === path ? u.addressLine.text : null));
  const session = poiSearch();
  return (
    <div className="ps-address">
      <AddressSearchBox
        key={path}
        placeholder={ADDRESS_PLACEHOLDER}
        disabled={disabled}
        disabledPlaceholder={ADDRESS_NEEDS_POSE}
        testId="ps-address"
        onEdit={() => usePoiSearchUi.setState({ addressLine: null })}
        onPlace={(place) => void session.addAddress(place, path)}
      />
      {line && (
        <p className="ps-address-line" role="status" data-testid="ps-address-line">
          {line}
        </p>
      )}
    </div>
  );
}

function LoadingRows() {
  return (
    <div className="ps-loading" data-testid="ps-loading" aria-busy="true">
      <p className="ps-status-line">
        <span className="spinner is-small" aria-hidden="true" /> {DISCOVER_LOADING}
      </p>
      {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
        <div key={i} className="ps-row ps-row-placeholder" data-testid="ps-placeholder-row">
          <span className="ps-bar ps-bar-name" />
          <span className="ps-bar ps-bar-address" />
        </div>
      ))}
    </div>
  );
}

function ErrorBlock({ refusal, path }: { refusal: string | null; path: string | null }) {
  return (
    <div className="ps-error" role="alert" data-testid="ps-error">
      <TriangleAlert size={16} className="ps-error-icon" />
      <div className="ps-error-text">
        {refusal ? (
          <p className="ps-error-title" data-testid="ps-error-refusal">{refusal}</p>
        ) : (
          <>
            <p className="ps-error-title">{DISCOVER_UNREACHABLE}</p>
            <p className="ps-error-detail">{DISCOVER_UNREACHABLE_DETAIL}</p>
          </>
        )}
        <button type="button" className="btn ps-retry" data-testid="ps-retry" onClick={() => poiSearch().search(path)}>
          {TRY_AGAIN}
        </button>
      </div>
    </div>
  );
}

function Rating({ r }: { r: NearbyResult }) {
  if (r.rating === null) return null;
  return (
    <Hint text={ratingHint(r.rating, r.userRatingCount)}>
      <span className="ps-rating" data-testid="ps-rating">
        {ratingText(r.rating)}
      </span>
    </Hint>
  );
}

type Frame = "in" | "out" | "all";

function ResultRow(props: { r: NearbyResult; path: string; frame: Frame; added: boolean; ticked: boolean }) {
  const { r, path, added, ticked } = props;
  const units = usePlacesUi((u) => u.prefs.units);
  const session = poiSearch();
  return (
    <li className={`ps-row${added ? " is-added" : ""}`} data-testid="ps-row" data-place-id={r.placeId} data-frame={props.frame}>
      {added ? (
        <span className="ps-tick-space" />
      ) : (
        <input
          type="checkbox"
          className="ps-tick"
          aria-label={`Select ${r.name}`}
          data-testid="ps-tick"
          checked={ticked}
          onChange={() => session.discover.toggleTick(r.placeId)}
        />
      )}
      <CategoryIcon id={r.categoryId} size={15} />
      <div className="ps-row-text">
        <span className="ps-name" data-testid="ps-name">{r.name}</span>
        {r.address && <span className="ps-row-address">{r.address}</span>}
        <span className="ps-row-facts">
          <Rating r={r} />
          {r.distanceMeters !== null && (
            <span className="ps-distance" data-testid="ps-distance">{formatDistance(r.distanceMeters, units)}</span>
          )}
        </span>
      </div>
      {added ? (
        <span className="ps-added" data-testid="ps-added">{ADDED_MARK}</span>
      ) : (
        <button type="button" className="btn btn-ghost ps-add-one" data-testid="ps-add-one" onClick={() => session.addOne(r, path)}>
          {ADD_ONE}
        </button>
      )}
    </li>
  );
}

/**
 * The rows in one list, under "In frame" and "Not in frame" once the
 * projection is in: a row keeps its element when it moves between them.
 */
function ResultList(props: { shown: readonly NearbyResult[]; split: InFrameProjection | null; path: string; added: (r: NearbyResult) => boolean; ticked: ReadonlySet<string> }) {
  const groups = props.split ? splitInFrame(props.shown, props.split) : null;
  const sections: { frame: Frame; title: string | null; rows: readonly NearbyResult[] }[] = groups
    ? [
        { frame: "in", title: IN_FRAME, rows: groups.inFrame },
        { frame: "out", title: NOT_IN_FRAME, rows: groups.notInFrame },
      ]
    : [{ frame: "all", title: null, rows: props.shown }];
  return (
    <ul className="ps-rows" data-testid="ps-rows">
      {sections.flatMap((sec) =>
        sec.rows.length === 0
          ? []
          : [
              sec.title && (
                <li key={`title-${sec.frame}`} className="ps-group-title" data-testid={`ps-group-${sec.frame}`}>
                  {sec.title} <span className="chip-count">{sec.rows.length}</span>
                </li>
              ),
              ...sec.rows.map((r) => (
                <ResultRow key={r.placeId} r={r} path={props.path} frame={sec.frame} added={props.added(r)} ticked={props.ticked.has(r.placeId)} />
              )),
            ],
      )}
    </ul>
  );
}

function SortChoice({ value }: { value: DiscoverState["sort"] }) {
  const session = poiSearch();
  return (
    <Hint text={SORT_HINT}>
      <div className="ps-sort" data-testid="ps-sort">
        <span className="ps-sort-label">Sort by</span>
        <div className="segmented" role="radiogroup" aria-label="Sort by">
          {RESULT_SORTS.map((s) => (
            <button
              key={s.value}
              type="button"
              role="radio"
              aria-checked={value === s.value}
              data-state={value === s.value ? "on" : "off"}
              data-sort={s.value}
              className="segmented-item"
              onClick={() => session.discover.setSort(s.value)}
            >
              {s.label}
            </button>
          ))}
        </div>
      </div>
    </Hint>
  );
}

function Results({ path, d }: { path: string; d: DiscoverState }) {
  const places = useProject((p) => p.places);
  const enabledIds = useProject((p) => p.edits[path]?.enabledPoiIds);
  const split = usePoiSearchUi((u) => (u.inFrame?.path === path && u.inFrame.results === d.results ? u.inFrame.projection : null));
  const session = poiSearch();
  const onPhoto = new Set(enabledIds ?? []);
  const enabled = places.filter((p) => onPhoto.has(p.id));
  const added = (r: NearbyResult) => isAdded(r, enabled);
  const shown = sortResults(d.results, d.sort);
  const left = d.results.filter((r) => !added(r)).length;
  return (
    <section className="ps-results" data-testid="ps-results">
      <div className="ps-results-head">
        <h4 className="ps-results-title" data-testid="ps-results-title">{resultsHeading(d.results.length)}</h4>
        <span className="ps-spacer" />
        {d.results.length > 0 && (
          <>
            <button
              type="button"
              className="btn ps-add-ticked"
              data-testid="ps-add-ticked"
              disabled={d.ticked.size === 0}
              onClick={() => session.addTicked(path, added)}
            >
              {addTicked(d.ticked.size)}
            </button>
            <button type="button" className="btn ps-add-all" data-testid="ps-add-all" disabled={left === 0} onClick={() => session.addAll(path, added)}>
              {ADD_ALL}
            </button>
          </>
        )}
        <button type="button" className="btn btn-ghost" data-testid="ps-clear-results" onClick={() => session.discover.clear()}>
          Clear
        </button>
      </div>
      {d.results.length > 1 && <SortChoice value={d.sort} />}
      {d.results.length === 0 ? (
        <div className="ps-empty" data-testid="ps-empty">
          <p className="ps-empty-title">{DISCOVER_EMPTY}</p>
          <p className="panel-line">{DISCOVER_EMPTY_HINT}</p>
        </div>
      ) : (
        <ResultList shown={shown} split={split} path={path} added={added} ticked={d.ticked} />
      )}
    </section>
  );
}

function ResultsArea({ path }: { path: string | null }) {
  const d = useDiscover();
  if (d.status === "idle") return <p className="panel-line ps-idle" data-testid="ps-idle">{DISCOVER_IDLE}</p>;
  if (d.status === "loading") return <LoadingRows />;
  if (d.status === "error") return <ErrorBlock refusal={d.refusal} path={path} />;
  return path === null ? null : <Results path={path} d={d} />;
}

export function PoiSearchTab({ path }: { path: string | null }) {
  const session = poiSearch();
  const { flightData } = session.ports;
  const selected = usePoiSearchUi((u) => u.selected);
  const hasPose = useProject((p) => (path === null ? false : !!p.edits[path]?.calibration));
  return (
    <section className="poi-search" data-testid="poi-search">
      <h3 className="panel-heading">{NEARBY_HEADING}</h3>
      {!flightData && <p className="panel-line ps-mode-line">{CALIBRATED_ANCHOR_LINE}</p>}
      {!flightData && !hasPose && (
        <button type="button" className="btn ps-calibrate-first" data-testid="ps-calibrate-first" onClick={session.ports.calibrate}>
          <TriangleAlert size={14} /> {CALIBRATE_FIRST}
        </button>
      )}
      <CategoryGrid offered={DISCOVER_CATEGORIES} selected={selected} onToggle={session.toggleCategory} />
      <SearchButtons path={path} hasPose={hasPose} />
      {path !== null && <AddressAdder path={path} disabled={!flightData && !hasPose} />}
      <ResultsArea path={path} />
    </section>
  );
}
