// "POIs in image": under the arrangement control, the custom POI button,
// the places without a route, the filter chips with "Clear", one card per
// place, the starred places the photo looks at, and the empty and
// calibration-required states.
import { MapPin, Crosshair, Plus, TriangleAlert } from "lucide-react";
import { originKey } from "../../api/travelTimes";
import { Hint } from "../../components/Hint";
import { useFavorites } from "../../state/favorites";
import { useModes } from "../../state/modes";
import { useProject } from "../../state/project";
import { useTravelTimes } from "../../state/travelTimes";
import { ArrangePanel } from "../arrange";
import { displayName, pageEngine } from "../preview";
import { CHIPS, chipCounts, orderedCards, placeCards } from "./cards";
import { clearAllText, clearAllTitle } from "./operations";
import { PlaceCard } from "./PlaceCard";
import { labelDistanceText, starredReachNote, type ProjectPlace } from "./records";
import { placesView, usePlacesUi } from "./session";
import { starredInFrame } from "./starred";
import "./places.css";

export const ADD_CUSTOM = "Add custom POI";
export const ADD_CUSTOM_HINT = "Click a point on the image to drop a custom POI there";
export const ADD_CUSTOM_ARMED = "Click a spot on the image…";
export const CALIBRATE_FIRST = "Calibrate first to add POIs to this image →";
export const CLEAR_HINT = "Remove all POIs from the project";

export function noRouteLine(name: string, mode: "drive" | "walk"): string {
  return `No ${mode === "drive" ? "driving" : "walking"} route found to ${name}: its label shows the straight-line distance.`;
}

/** Asks first, in the interface's own dialog. */
export async function confirmClearAll() {
  const n = useProject.getState().places.length;
  if (n === 0) return;
  const view = placesView();
  const yes = await view.confirm(clearAllText(n), { title: clearAllTitle, okLabel: "Clear POIs", cancelLabel: "Cancel" });
  if (yes) view.ops.clearAllPlaces();
}

function CustomPoiButton() {
  const armed = usePlacesUi((u) => u.armed);
  return (
    <Hint text={ADD_CUSTOM_HINT}>
      <button
        type="button"
        className={`btn places-add-custom${armed ? " is-armed" : ""}`}
        aria-pressed={armed}
        data-testid="add-custom-poi"
        onClick={() => usePlacesUi.setState({ armed: !armed })}
      >
        {armed ? <Crosshair size={14} /> : <Plus size={14} />} {armed ? ADD_CUSTOM_ARMED : ADD_CUSTOM}
      </button>
    </Hint>
  );
}

function NoRouteLines({ path, places }: { path: string; places: readonly ProjectPlace[] }) {
  const travel = useTravelTimes((t) => t.data);
  const enabled = useProject((p) => p.edits[path]?.enabledPoiIds);
  if (!travel || travel.noRoute.size === 0) return null;
  const origin = placesView().distanceOrigin(path).travel;
  if (!origin) return null;
  const ok = originKey(origin);
  const on = new Set(enabled ?? []);
  const lines = places
    .filter((p) => on.has(p.id) && travel.noRoute.has(`${ok}|${p.id}`) && !travel.times.has(`${ok}|${p.id}`))
    .map((p) => noRouteLine(displayName(p, pageEngine()), travel.mode));
  return (
    <>
      {lines.map((l) => (
        <p key={l} className="places-no-route" data-testid="no-route">
          {l}
        </p>
      ))}
    </>
  );
}

function StarredBlock({ path, onPhoto }: { path: string; onPhoto: readonly ProjectPlace[] }) {
  const favorites = useFavorites((f) => f.items);
  const starred = usePlacesUi((u) => u.starred);
  const prefs = usePlacesUi((u) => u.prefs);
  if (starred.path !== path) return null;
  const { listed, cut } = starredInFrame(favorites, starred.projected, onPhoto, prefs.searchRadius);
  if (listed.length === 0 && cut === 0) return null;
  const note = <p className="places-starred-note">{starredReachNote(prefs.units)}</p>;
  if (listed.length === 0) return <section className="places-starred" data-testid="starred-in-frame">{note}</section>;
  return (
    <section className="places-starred" data-testid="starred-in-frame">
      <h4 className="places-subheading">In this frame ({listed.length})</h4>
      <p className="panel-line">Starred places in this frame, not on the photo yet.</p>
      {note}
      <ul className="places-starred-list">
        {listed.map((f) => (
          <li key={f.key} className="places-starred-row">
            <MapPin size={13} className="places-starred-pin" />
            <span className="places-starred-name">{displayName(f, pageEngine())}</span>
            <button
              type="button"
              className="btn places-starred-add"
              data-testid="starred-add"
              onClick={() => placesView().ops.addPlaceByHand(f, path)}
            >
              Add
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function PlacesList({ path }: { path: string }) {
  const places = useProject((p) => p.places);
  const state = useProject((p) => p.edits[path]);
  const favorites = useFavorites((f) => f.items);
  const prefs = usePlacesUi((u) => u.prefs);
  const chip = usePlacesUi((u) => u.chip);
  const travel = useTravelTimes((t) => t.data);
  const hasPose = !!state?.calibration;
  const cards = placeCards(places, state, new Set(favorites.map((f) => f.key)), prefs.searchRadius);
  const counts = chipCounts(cards);
  const origin = placesView().distanceOrigin(path);
  const onPhoto = places.filter((p) => state?.enabledPoiIds?.includes(p.id));
  return (
    <>
      <NoRouteLines path={path} places={places} />
      <div className="places-chips" role="radiogroup" aria-label="Show">
        {CHIPS.map((c) => (
          <button
            key={c.id}
            type="button"
            role="radio"
            aria-checked={chip === c.id}
            className={`chip${chip === c.id ? " is-on" : ""}`}
            data-testid={`chip-${c.id}`}
            onClick={() => usePlacesUi.setState({ chip: c.id })}
          >
            {c.label} <span className="chip-count">{counts[c.id]}</span>
          </button>
        ))}
        <span className="places-chips-spacer" />
        <Hint text={CLEAR_HINT}>
          <button type="button" className="btn btn-ghost places-clear" data-testid="places-clear" onClick={() => void confirmClearAll()}>
            Clear
          </button>
        </Hint>
      </div>
      <ul className="places-cards">
        {orderedCards(cards, chip).map((c) => (
          <PlaceCard
            key={c.place.id}
            card={c}
            path={path}
            hasPose={hasPose}
            units={prefs.units}
            distanceText={
              c.projected
                ? labelDistanceText(c.place.id, origin.straight(c.place, c.projected), origin.travel, travel, prefs)
                : null
            }
          />
        ))}
      </ul>
      <StarredBlock path={path} onPhoto={onPhoto} />
    </>
  );
}

function EmptyState(props: { title: string; line: string }) {
  return (
    <div className="places-empty" data-testid="places-empty">
      <p className="places-empty-title">{props.title}</p>
      <p className="panel-line">{props.line}</p>
    </div>
  );
}

export function PlacesSection({ path }: { path: string }) {
  const flightData = useModes((m) => m.flightData);
  const hasPose = useProject((p) => !!p.edits[path]?.calibration);
  const count = useProject((p) => p.places.length);
  return (
    <section className="places" data-testid="places">
      <h3 className="panel-heading">POIs in image</h3>
      {hasPose && <CustomPoiButton />}
      {!hasPose && !flightData && (
        <button type="button" className="btn places-calibrate-first" data-testid="calibrate-first" onClick={() => placesView().calibrate()}>
          <TriangleAlert size={14} /> {CALIBRATE_FIRST}
        </button>
      )}
      {!hasPose && !flightData ? (
        <EmptyState title="Calibration required" line="Set an anchor point first to enable POI placement" />
      ) : count === 0 && hasPose ? (
        <>
          <EmptyState
            title="No POIs yet"
            line={flightData ? "No places on this photo yet. Add them in POI Search or Auto POI." : "No places on this photo yet. Add them in POI Search."}
          />
          <StarredBlock path={path} onPhoto={[]} />
        </>
      ) : (
        <PlacesList path={path} />
      )}
    </section>
  );
}

/** The whole tab body: the arrangement control, then the places. */
export function PoisInImageTab({ path }: { path: string | null }) {
  if (path === null) return null;
  return (
    <>
      <ArrangePanel path={path} />
      <PlacesSection path={path} />
    </>
  );
}
