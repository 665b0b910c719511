// The POI Search tab over a session with fake ports: what each state shows,
// the added mark, the In frame split, and the calibration-mode form.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HintProvider } from "../../components/Hint";
import { useProject } from "../../state/project";
import type { InFrameProjection } from "./discover";
import type { NearbyAnswer } from "./nearby";
import { installPlaceSearch } from "./ports";
import { PoiSearchTab } from "./PoiSearchTab";
import { installPoiSearch, poiSearch, type PoiSearchPorts } from "./session";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const P = "/f/a.jpg";
let root: Root;
let host: HTMLDivElement;
const stops: (() => void)[] = [];
let answer: (a: NearbyAnswer) => void;

const pois = [
  { id: "p1", name: "Oak Park", address: "1 Oak St", lat: 1, lon: 2, categoryId: "parks", relevance: 3, rating: 4.25, userRatingCount: 12, distance_meters: 420 },
  { id: "p2", name: "Bay School", lat: 1.5, lon: 2, categoryId: "schools", relevance: 2 },
  { id: "p3", name: "Elm Park", address: "", lat: 1.7, lon: 2, categoryId: "parks", relevance: 1 },
];

function start(over: Partial<PoiSearchPorts> = {}, localSession = false) {
  stops.push(
    installPlaceSearch({
      autocomplete: async () => [],
      details: async () => null,
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as number),
      bias: () => null,
      localSession,
    }),
    installPoiSearch({
      flightData: true,
      storedSelection: () => ["parks", "schools"],
      storeSelection: () => {},
      centre: () => ({ lat: 1, lon: 2 }),
      search: () => new Promise<NearbyAnswer>((r) => (answer = r)),
      folderGeneration: () => 1,
      project: async (): Promise<InFrameProjection> => ({ kind: "done", visible: new Set(["p1", "p3"]) }),
      poseKey: () => "",
      addByHand: vi.fn(),
      addInBulk: vi.fn(),
      addFromAddress: async () => "",
      calibrate: vi.fn(),
      log: () => {},
      ...over,
    }),
  );
  act(() => root.render(<HintProvider><PoiSearchTab path={P} /></HintProvider>));
}

const q = (id: string) => host.querySelector<HTMLElement>(`[data-testid=${id}]`);
const button = (id: string) => q(id) as HTMLButtonElement;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  useProject.setState({ shown: P, edits: { [P]: { calibration: { yawOffset: 0 } as never } }, places: [] });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  stops.splice(0).forEach((s) => s());
  vi.useRealTimers();
});

describe("a local session", () => {
  it("keeps Search disabled with the reason instead of failing as a network error; signed in it is enabled", () => {
    const search = vi.fn(() => new Promise<NearbyAnswer>(() => {}));
    start({ search }, true);
    expect(button("ps-search").disabled).toBe(true);
    expect(q("ps-local-note")?.textContent).toBe("Nearby place search needs a signed-in account.");
    act(() => button("ps-search").click());
    expect(search).not.toHaveBeenCalled();
    act(() => root.render(<></>));
    stops.splice(0).forEach((s) => s());
    start({ search }, false);
    expect(button("ps-search").disabled).toBe(false);
    expect(q("ps-local-note")).toBeNull();
  });
});

async function searchAndAnswer(a: NearbyAnswer) {
  act(() => button("ps-search").click());
  expect(q("ps-loading")?.textContent).toContain("Searching...");
  expect(host.querySelectorAll("[data-testid=ps-placeholder-row]")).toHaveLength(3);
  expect(button("ps-search").disabled).toBe(true);
  await act(async () => {
    answer(a);
    await vi.advanceTimersByTimeAsync(150);
  });
}

describe("POI Search tab", () => {
  it("lists the results under In frame / Not in frame with the added mark, ratings and distances", async () => {
    useProject.setState({ places: [{ id: "x", name: "Elm Park", lat: 1.7, lon: 2, address: "", placeId: "p3" }], edits: { [P]: { calibration: { yawOffset: 0 } as never, enabledPoiIds: ["x"] } } });
    start();
    expect(q("ps-idle")?.textContent).toBe("Select categories and click Search");
    await searchAndAnswer({ ok: true, pois });
    expect(q("ps-results-title")?.textContent).toBe("Results (3)");
    expect(button("ps-add-ticked").textContent).toBe("Add (0)");
    expect(button("ps-add-ticked").disabled).toBe(true);
    expect(q("ps-sort")).not.toBeNull();
    const ids = (frame: string) => [...host.querySelectorAll<HTMLElement>(`[data-testid=ps-row][data-frame=${frame}]`)].map((r) => r.dataset.placeId);
    expect([ids("in"), ids("out")]).toEqual([["p1", "p3"], ["p2"]]);
    expect([...host.querySelectorAll(".ps-group-title")].map((t) => t.textContent)).toEqual(["In frame 2", "Not in frame 1"]);
    const row = (id: string) => host.querySelector<HTMLElement>(`[data-place-id=${id}]`)!;
    expect(row("p1").querySelector("[data-testid=ps-rating]")?.textContent).toBe("4.3 ★");
    expect(row("p1").querySelector("[data-testid=ps-distance]")?.textContent).toBe("420m");
    expect(row("p3").querySelector("[data-testid=ps-tick]")).toBeNull();
    expect(row("p3").querySelector("[data-testid=ps-added]")?.textContent).toBe("Added");
    expect(row("p2").querySelector("[data-testid=ps-add-one]")?.textContent).toBe("+ Add");

    act(() => (row("p2").querySelector("[data-testid=ps-tick]") as HTMLInputElement).click());
    expect(button("ps-add-ticked").textContent).toBe("Add (1)");
    act(() => button("ps-clear-results").click());
    expect(q("ps-idle")).not.toBeNull();
  });

  it.each([
    ["a refusal", { ok: false, network: false, status: 429, refusal: "Too many searches." }, "Too many searches.Try again"],
    ["a network failure", { ok: false, network: true, status: null, refusal: null },
      "Couldn't reach the POI service" + 'The request failed (network or server) — this isn\'t "no results". Try again.' + "Try again"],
    ["an empty answer", { ok: true, pois: [] }, null],
  ] as const)("shows %s", async (_name, a, errorText) => {
    start();
    await searchAndAnswer(a as NearbyAnswer);
    if (errorText === null) {
      expect(q("ps-empty")?.textContent).toBe("No results foundTry different categories");
      expect(q("ps-sort")).toBeNull();
      expect(q("ps-add-all")).toBeNull();
    } else {
      expect(q("ps-error")?.textContent).toBe(errorText);
      await act(async () => button("ps-retry").click());
      expect(q("ps-loading")).not.toBeNull();
    }
  });

  it("in calibration mode without a pose: the anchor line, Calibrate first, and everything that needs a pose off", () => {
    useProject.setState({ edits: {} });
    const calibrate = vi.fn();
    start({ flightData: false, calibrate });
    expect(host.querySelector(".ps-mode-line")?.textContent).toBe("Search places around the calibrated anchor");
    expect(button("ps-search").disabled).toBe(true);
    const input = host.querySelector<HTMLInputElement>("[data-testid=ps-address] input")!;
    expect([input.disabled, input.placeholder]).toEqual([true, "Calibrate anchor first"]);
    act(() => button("ps-calibrate-first").click());
    expect(calibrate).toHaveBeenCalledOnce();
  });

  it("Search needs a selected category; Clear deselects them all and hides itself", () => {
    start();
    const session = poiSearch();
    expect(button("ps-search").disabled).toBe(false);
    act(() => button("ps-clear-categories").click());
    expect(button("ps-search").disabled).toBe(true);
    expect(q("ps-clear-categories")).toBeNull();
    act(() => session.toggleCategory("parks"));
    expect(host.querySelector("[data-category=parks]")?.getAttribute("aria-pressed")).toBe("true");
    expect(button("ps-search").disabled).toBe(false);
  });
});
