// @vitest-environment jsdom
// "Arrange labels" over the project state: the button's state, applying with
// the exact line and both offset records, Undo counting a label moved since,
// and the arrangement after a Correct-all-POIs drag, which waits for the
// projection of the new calibration and shows no line.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { useLogoLibrary } from "../../state/libraries";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { installPreview } from "../preview";
import { arrangeAfterCorrectAll, arrangeNow, arrangeSceneOf, installArrange, refreshArrangeState, undoArrange, useArrangeUi } from "./controller";
import { buildArrangeInput } from "./input";

const A = "/shoot/a.jpg";
const poi = (id: string, x: number, y: number): ProjectedPoi => ({ id, name: `Place ${id}`, x, y, visible: true, distance: 300, bearing: 0 });
// Two labels on nearly the same dot, one far away.
const overlapping = [poi("a", 1000, 800), poi("b", 1010, 805), poi("c", 300, 900)];
const log = vi.fn();
let stop: () => void;

const edits = () => useProject.getState().edits[A]!;
const ui = () => useArrangeUi.getState().byPath[A];
const setEdits = (fn: (s: PhotoEditState) => PhotoEditState) => useProject.setState((p) => ({ edits: { ...p.edits, [A]: fn(p.edits[A] ?? {}) } }));

beforeEach(() => {
  log.mockClear();
  stop = installArrange({ units: () => ({ units: "metric", metricKm: false }), log });
  useArrangeUi.setState({ byPath: {} });
  usePhotos.setState({ photos: [{ path: A, base64: null, exif: { image_width: 2000, image_height: 1500 } as never }] });
  useProject.setState({
    places: [],
    labelStyle: null,
    anchorStyle: null,
    edits: { [A]: { calibration: { yawOffset: 0, pitchOffset: 0 }, projectedPois: overlapping, enabledPoiIds: ["a", "b", "c"] } },
  });
});

afterEach(() => stop());

describe("arrange labels", () => {
  it("enabled while something is in conflict; applying writes both records and the exact line; then disabled", () => {
    refreshArrangeState(A);
    expect(ui()?.can).toBe(true);
    const line = arrangeNow(A, "button");
    const moved = Object.keys(edits().poiOffsets ?? {});
    expect(moved.length).toBeGreaterThan(0);
    expect(moved).not.toContain("c");
    expect(line).toBe(moved.length === 1 ? "Arranged 1 label." : `Arranged ${moved.length} labels.`);
    expect(ui()?.line).toBe(line);
    expect(edits().autoLabelOffsets).toEqual(edits().poiOffsets);
    // Worked out again (in idle time in the app) for the arranged offsets.
    refreshArrangeState(A);
    expect(ui()?.can).toBe(false);
  });

  it("Undo puts back what it replaced and counts a label moved since", () => {
    setEdits((s) => ({ ...s, projectedPois: [...overlapping, poi("d", 1005, 810)], enabledPoiIds: ["a", "b", "c", "d"] }));
    arrangeNow(A, "button");
    const moved = Object.keys(edits().poiOffsets ?? {});
    expect(moved.length).toBeGreaterThan(1);
    setEdits((s) => ({ ...s, poiOffsets: { ...s.poiOffsets, [moved[0]!]: { x: 7, y: -40 } } }));
    expect(undoArrange(A)).toBe("Labels back where they were, except 1 you moved since.");
    expect(Object.keys(edits().poiOffsets ?? {})).toEqual([moved[0]]);
    expect(ui()?.undo.button).toBeUndefined();
  });

  it("after a Correct-all drag: waits for the new calibration's projection, then arranges without a line", () => {
    setEdits((s) => ({ ...s, projectedPois: [poi("a", 1000, 800), poi("b", 1400, 800), poi("c", 300, 900)] }));
    setEdits((s) => ({ ...s, calibration: { yawOffset: 2, pitchOffset: 0 } }));
    arrangeAfterCorrectAll(A);
    expect(edits().poiOffsets).toBeUndefined();
    // The new projection puts two places on one spot.
    setEdits((s) => ({ ...s, projectedPois: overlapping }));
    expect(Object.keys(edits().poiOffsets ?? {}).length).toBeGreaterThan(0);
    expect(ui()?.line ?? null).toBeNull();
    expect(ui()?.undo.drag).toBeDefined();
  });

  it("a failing arrangement is logged once and leaves the button unavailable", () => {
    setEdits((s) => ({ ...s, crop: { cx: 1000, cy: 750, w: 0, h: 600, angleDeg: 0 } }));
    refreshArrangeState(A);
    refreshArrangeState(A);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0]![0]).toBe("[Arrange] Could not arrange this photo's labels");
    expect(ui()).toMatchObject({ can: false, failed: true });
    expect(arrangeNow(A, "button")).toBeNull();
  });
});

describe("the arrangement's obstacles", () => {
  const house = { pixelX: 1000, pixelY: 800, lat: 47, lon: 8, name: "Town Hall", address: "", fromAddress: true };
  afterEach(() => {
    useLogoLibrary.setState({ logos: [], defaultLogoId: null, dataUrls: {}, sizes: {}, loaded: false });
  });

  it.each([
    ["the house pin placed from the address in flight-data mode, with its badge", "pin", true, false],
    ["the logo at its own size", "logo", false, true],
  ])("obstacles are what the canvas draws: %s", (_name, mode, fromAddress, logo) => {
    useModes.setState({ flightData: true });
    useProject.setState({ anchorStyle: { mode, showAddress: true, logoSize: 300 } as never });
    if (fromAddress) {
      // Only the drawing holds the pin: the stored state has none.
      const off = installPreview({
        units: () => ({ units: "metric", metricKm: false }),
        correctAllOn: () => false,
        correctAll: () => false,
        correctAllEnded: () => {},
        withHousePin: (_p, s) => ({ ...s, anchor: house }),
      });
      try {
        const obstacle = buildArrangeInput(arrangeSceneOf(A)!).input.obstacles.find((o) => o.id === "house");
        expect(obstacle?.at).toEqual({ x: 1000, y: 800 });
        // Marker and badge: well above the pin's own height.
        expect(obstacle!.box[1]).toBeLessThan(-60);
      } finally {
        off();
      }
      return;
    }
    setEdits((s) => ({ ...s, anchor: house }));
    const box = () => buildArrangeInput(arrangeSceneOf(A)!).input.obstacles.find((o) => o.id === "house")!.box;
    const dotOnly = box();
    if (logo) {
      useLogoLibrary.setState({
        logos: [{ id: "L" } as never],
        defaultLogoId: "L",
        dataUrls: { L: "data:image/png;base64,AA==" },
        sizes: { L: { width: 400, height: 200 } },
        loaded: true,
      });
      const drawn = box();
      // 300 px longer side at 1000 px width, scaled to the 2000 px photo: 600 × 300.
      expect(drawn[2] - drawn[0]).toBeGreaterThanOrEqual(600);
      expect(drawn[3] - drawn[1]).toBeGreaterThan(dotOnly[3] - dotOnly[1] + 250);
    }
  });
});
