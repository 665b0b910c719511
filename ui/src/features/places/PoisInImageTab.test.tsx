// The tab's states that only the view decides: calibration required, the
// empty project, the no-route lines, and the starred block's forms.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { HintProvider } from "../../components/Hint";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { useFavorites } from "../../state/favorites";
import { useModes } from "../../state/modes";
import { useProject, type ProjectPlace } from "../../state/project";
import { useTravelTimes } from "../../state/travelTimes";
import { createPlaceOperations } from "./operations";
import { PlacesSection } from "./PoisInImageTab";
import { installPlacesView, usePlacesUi } from "./session";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const A = "/f/a.jpg";
const origin = { lat: 51.5, lon: -0.12 };
let root: Root;
let host: HTMLDivElement;
let uninstall: () => void;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  const ops = createPlaceOperations({
    now: () => 1, random: () => 0, flightData: true, project: async () => {}, signal: () => {}, labelAdded: () => {},
    patches: () => null, collapse: (t) => t.trim(), searchRadius: () => ({}), noteRemoved: () => {},
  });
  uninstall = installPlacesView({
    ops, flightData: true, placeCustomPoi: async () => ({ ok: false, message: "" }), alert: () => {},
    confirm: async () => false, calibrate: () => {},
    distanceOrigin: () => ({ travel: origin, straight: (_p, q) => q?.distance ?? null }),
  });
  useTravelTimes.setState({ data: null, failed: false });
  useFavorites.setState({ items: [] });
  usePlacesUi.setState({ starred: { path: null, projected: [] }, chip: "all" });
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  uninstall();
});

function render(flightData: boolean, places: ProjectPlace[], state: PhotoEditState) {
  useModes.setState({ flightData });
  useProject.setState({ places, edits: { [A]: state }, shown: A });
  act(() =>
    root.render(
      <HintProvider>
        <PlacesSection path={A} />
      </HintProvider>,
    ),
  );
  return host.querySelector("[data-testid=places]")!.textContent ?? "";
}

const place = (id: string, lat = 51.51): ProjectPlace => ({ id, name: id.toUpperCase(), lat, lon: -0.12, address: "" });
const seen = (id: string, distance: number): ProjectedPoi => ({ id, name: id, x: 1, y: 1, visible: true, distance, bearing: 10 });
const posed: PhotoEditState = { calibration: { yawOffset: 0, pitchOffset: 0 } };

describe("the POIs in image tab", () => {
  it.each([
    ["calibration mode without a pose", false, {}, ["Calibrate first to add POIs to this image →", "Calibration required", "Set an anchor point first to enable POI placement"], ["Add custom POI"]],
    ["an empty project in flight-data mode", true, posed, ["Add custom POI", "No POIs yet", "No places on this photo yet. Add them in POI Search or Auto POI."], ["Calibrate first"]],
    ["an empty project in calibration mode", false, posed, ["No POIs yet", "No places on this photo yet. Add them in POI Search."], ["Auto POI"]],
    ["flight-data mode without a pose", true, {}, [], ["Add custom POI", "Calibration required", "No POIs yet"]],
  ])("%s", (_n, flight, state, shown, hidden) => {
    const t = render(flight, [], state);
    for (const s of shown) expect(t).toContain(s);
    for (const s of hidden) expect(t).not.toContain(s);
  });

  it("lists the shown places the route search could not reach", () => {
    useTravelTimes.setState({
      data: { mode: "walk", times: new Map([["51.500,-0.120|b", { seconds: 60, meters: 80 }]]), noRoute: new Set(["51.500,-0.120|a", "51.500,-0.120|c"]) },
    });
    const t = render(true, [place("a"), place("b"), place("c")], { ...posed, enabledPoiIds: ["a", "b"] });
    expect([...host.querySelectorAll("[data-testid=no-route]")].map((e) => e.textContent)).toEqual([
      "No walking route found to A: its label shows the straight-line distance.",
    ]);
    expect(t).toContain("All 3");
  });

  it.each([
    ["one in reach", [seen("k1", 900)], ["In this frame (1)", "Starred places in this frame, not on the photo yet.", "Starred places count within 2.5km (landmarks: their own range).", "Add"]],
    ["all cut by distance: the note alone", [seen("k1", 4000)], ["Starred places count within 2.5km"]],
  ])("starred places in frame: %s", (_n, projected, shown) => {
    useFavorites.setState({ items: [{ key: "k1", name: "Kiosk", lat: 51.52, lon: -0.12, address: "", placeId: "k1", addedAt: 1 }] });
    usePlacesUi.setState({ starred: { path: A, projected } });
    const t = render(true, [], posed);
    for (const s of shown) expect(t).toContain(s);
    if (projected[0]!.distance > 2500) expect(t).not.toContain("In this frame");
  });

  it("adds a starred place by hand from its row", () => {
    useFavorites.setState({ items: [{ key: "k1", name: "Kiosk", lat: 51.52, lon: -0.12, address: "", placeId: "k1", addedAt: 1 }] });
    usePlacesUi.setState({ starred: { path: A, projected: [seen("k1", 900)] } });
    render(true, [], posed);
    act(() => (host.querySelector("[data-testid=starred-add]") as HTMLButtonElement).click());
    expect(useProject.getState().places.map((p) => p.placeId)).toEqual(["k1"]);
    expect(useProject.getState().edits[A]!.enabledPoiIds).toHaveLength(1);
    expect(host.querySelector("[data-testid=starred-in-frame]")).toBeNull();
  });
});
