// The canvas overlays over a shown photo: what each label kind and anchor mode
// draws (texts as DOM text, colours through the reader), and the drags with
// their start rule, Shift, the crop's rotation, the badge's vertical move,
// the Correct-all hand-off and the house pin.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { useCanvasModes } from "../../state/canvasModes";
import { useLogoLibrary } from "../../state/libraries";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { droneExif } from "../camera";
import { checkPositioning } from "../positioning";
import { LOGO_UNREADABLE } from "./geometry";
import { PreviewOverlay } from "./PreviewOverlay";
import { installPreview } from "./session";
import type { PhotoView } from "./view";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const A = "/shoot/a.jpg";
const photo = { width: 2000, height: 1500 };
// Shown at 800 × 600: 2.5 photo pixels per screen pixel.
const whole: PhotoView = { photo, shown: { left: 0, top: 0, width: 800, height: 600 }, crop: null };
const anchor = { pixelX: 1000, pixelY: 1200, lat: 47, lon: 8, name: "12 Garden Lane", address: "" };
const poi = (id: string, name: string, x: number, y: number) => ({ id, name, x, y, visible: true, distance: 420, bearing: 0 });

let root: Root;
let host: HTMLDivElement;
let uninstall: () => void;
const correctAll = vi.fn(() => true);
const ended = vi.fn();
let correctAllOn = false;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  correctAll.mockClear();
  ended.mockClear();
  correctAllOn = false;
  uninstall = installPreview({
    units: () => ({ units: "metric", metricKm: false }),
    correctAllOn: () => correctAllOn,
    correctAll,
    correctAllEnded: ended,
  });
  useModes.setState({ flightData: true });
  useCanvasModes.setState({ dragging: false, boundaryMode: false, boundaryEdit: false, selectedPoint: null });
  useProject.setState({ edits: {}, places: [], labelStyle: null, anchorStyle: null });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  uninstall();
});

function show(state: PhotoEditState, view: PhotoView = whole, extra: Partial<ReturnType<typeof useProject.getState>> = {}) {
  act(() => useProject.setState({ edits: { [A]: state }, ...extra }));
  act(() => root.render(<PreviewOverlay path={A} view={view} src="asset://a.jpg" />));
}

const q = (css: string) => host.querySelector<HTMLElement>(css);
const edits = () => useProject.getState().edits[A]!;

function pointer(el: Element, type: string, x: number, y: number, shift = false) {
  act(() => {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, shiftKey: shift }));
  });
}

function dragBy(el: Element, dx: number, dy: number, shift = false) {
  pointer(el, "pointerdown", 100, 100);
  pointer(el, "pointermove", 100 + dx / 2, 100 + dy / 2, shift);
  pointer(el, "pointermove", 100 + dx, 100 + dy, shift);
  pointer(el, "pointerup", 100 + dx, 100 + dy, shift);
}

const two: PhotoEditState = {
  calibration: { yawOffset: 0, pitchOffset: 0 },
  projectedPois: [poi("school", "School", 500, 700), poi("park", "<img src=x onerror=alert(1)>", 1500, 700)],
  enabledPoiIds: ["school", "park"],
};

describe("drawing", () => {
  it.each([
    ["standard", { mode: "standard" }, "standard", "School420m"],
    ["minimal", { shape: "minimal" }, "minimal", "School420m"],
    ["icon", { mode: "icon" }, "icon", ""],
  ])("%s labels: names and distances as DOM text, a name that looks like markup stays text", (_k, style, kind, text) => {
    show(two, whole, { labelStyle: style, places: [{ id: "school", name: "School", lat: 0, lon: 0, address: "", categoryId: "schools" }] });
    const labels = host.querySelectorAll<HTMLElement>("[data-testid=poi-label]");
    expect([...labels].map((l) => l.dataset.kind)).toEqual([kind, kind]);
    expect(labels[0]!.textContent).toBe(text);
    expect(host.querySelector("img")).toBeNull();
    if (kind === "icon") {
      expect([...host.querySelectorAll(".pv-icon")].map((e) => [e.getAttribute("title"), (e as HTMLElement).dataset.icon])).toEqual([
        ["School", "graduation"],
        ["<img src=x onerror=alert(1)>", "mappin"],
      ]);
    } else expect(labels[1]!.textContent).toContain("<img src=x onerror=alert(1)>");
  });

  it("reads every colour: an unreadable one is the fallback, one with spaces and no # is read", () => {
    show(two, whole, { labelStyle: { bgColor: "url(x)", textColor: " 0f0 " } });
    const box = q("[data-testid=poi-label] .pv-box")!;
    expect(box.style.background).toBe("rgb(100, 108, 255)");
    expect(box.style.color).toBe("rgb(0, 255, 0)");
  });

  it.each([
    ["pin", {}, ["anchor-marker", "anchor-badge", "anchor-stem"]],
    ["house", {}, ["anchor-marker", "anchor-badge", "anchor-stem"]],
    ["label", {}, ["anchor-label", "anchor-dot", "anchor-stem"]],
    // No default logo: only the dot (the logo's states are below).
    ["logo", {}, ["anchor-dot"]],
    ["off", {}, []],
    ["image-off", {}, []],
    ["pin", { anchorHidden: true }, []],
    ["label", { calibration: null }, []],
  ] as [string, PhotoEditState, string[]][])("anchor mode %s %j draws its parts", (mode, extra, parts) => {
    useModes.setState({ flightData: false });
    show({ ...two, anchor, anchorLabelOffset: -80, ...extra }, whole, { anchorStyle: { mode } });
    const drawn = [...host.querySelectorAll<HTMLElement>("[data-testid^=anchor-]")].map((e) => e.dataset.testid);
    expect(new Set(drawn)).toEqual(new Set(parts));
    if (parts.includes("anchor-badge")) expect(q("[data-testid=anchor-badge]")!.textContent).toBe("12 Garden Lane");
  });

  it.each([
    ["a readable default logo", { unreadable: {} }, ["anchor-logo", "anchor-stem", "anchor-dot"]],
    ["an unreadable default logo", { unreadable: { L1: true as const } }, ["anchor-logo-missing", "anchor-dot"]],
    ["a default logo not in the library", { logos: [] }, ["anchor-dot"]],
  ])("logo mode with %s", (_name, library, parts) => {
    useModes.setState({ flightData: false });
    useLogoLibrary.setState({
      logos: [{ id: "L1", name: "Brand", filename: "L1.png", addedAt: 1 }],
      defaultLogoId: "L1",
      dataUrls: { L1: "data:image/png;base64,AA" },
      sizes: { L1: { width: 200, height: 100 } },
      loaded: true,
      ...library,
    });
    show({ ...two, anchor, anchorLabelOffset: -80 }, whole, { anchorStyle: { mode: "logo", logoSize: 100 } });
    const drawn = [...host.querySelectorAll<HTMLElement>("[data-testid^=anchor-]")].map((e) => e.dataset.testid);
    expect(new Set(drawn)).toEqual(new Set(parts));
    const img = q("[data-testid=anchor-logo]");
    // The longer side is the logo size at the label scale; the picture keeps its proportions.
    if (img) expect(parseFloat(img.style.width) / parseFloat(img.style.height)).toBeCloseTo(2, 1);
    const missing = q("[data-testid=anchor-logo-missing]");
    if (missing) expect(missing.textContent).toBe(LOGO_UNREADABLE);
    useLogoLibrary.setState({ logos: [], defaultLogoId: null, dataUrls: {}, sizes: {}, unreadable: {}, loaded: false });
  });

  it("a crop is shown upright: a dot lands through the crop's centre, scale and rotation", () => {
    const crop: PhotoView = { photo, shown: { left: 0, top: 0, width: 700, height: 450 }, crop: { cx: 1000, cy: 750, w: 1400, h: 900, angleDeg: 90 } };
    show(two, crop);
    // Turned 90°: the photo's (500, 700), 500 px left of and 50 px above the centre, is 50 px left of and 500 px below the frame's.
    const dot = q("[data-testid=poi-dot][data-id=school]")!;
    const size = parseFloat(dot.style.width);
    expect(parseFloat(dot.style.left) + size / 2).toBeCloseTo((700 - 50) / 2, 6);
    expect(parseFloat(dot.style.top) + size / 2).toBeCloseTo((450 + 500) / 2, 6);
  });
});

describe("a photo without a size in its metadata", () => {
  it("takes its picture's size once shown, so places can be positioned on it; a tagged size and a DNG keep theirs", () => {
    const B = "/shoot/b.png";
    const D = "/shoot/c.dng";
    const sizeless = droneExif({ image_width: 0, image_height: undefined as unknown as number });
    const tagged = droneExif();
    usePhotos.setState({
      folderLoad: 3,
      photos: [
        { path: A, base64: null, exif: tagged },
        { path: B, base64: null, exif: sizeless },
        { path: D, base64: null, exif: sizeless },
      ],
    });
    const exif = (p: string) => usePhotos.getState().photos.find((e) => e.path === p)!.exif!;
    expect(checkPositioning(sizeless, { sensorScale: 1 })).toMatchObject({ ok: false, reason: "no-dimensions" });
    for (const p of [A, B, D]) {
      act(() => useProject.setState({ edits: { [p]: {} } }));
      act(() => root.render(<PreviewOverlay path={p} view={{ ...whole, photo: { width: 1600, height: 1200 } }} src="asset://x" />));
    }
    expect(exif(A)).toBe(tagged);
    expect(exif(D)).toBe(sizeless);
    expect(exif(B)).toMatchObject({ image_width: 1600, image_height: 1200, gimbal_yaw: 30 });
    expect(checkPositioning(exif(B), { sensorScale: 1 }).ok).toBe(true);

    // Metadata read anew without a size is filled again while the photo is shown.
    act(() => root.render(<PreviewOverlay path={B} view={{ ...whole, photo: { width: 1600, height: 1200 } }} src="asset://x" />));
    act(() => usePhotos.setState((s) => ({ photos: s.photos.map((e) => (e.path === B ? { ...e, exif: { ...sizeless } } : e)) })));
    expect(exif(B)).toMatchObject({ image_width: 1600, image_height: 1200 });
  });
});

describe("drags", () => {
  it("a label moves only from 3 screen pixels on, by the movement in photo pixels; Shift keeps the larger component", () => {
    show(two);
    const label = () => q("[data-testid=poi-label][data-id=school]")!;
    dragBy(label(), 2, 0);
    expect(edits().poiOffsets).toBeUndefined();
    dragBy(label(), 10, 4);
    expect(edits().poiOffsets!.school).toEqual({ x: 25, y: 10 });
    dragBy(label(), 4, -12, true);
    expect(edits().poiOffsets!.school).toEqual({ x: 25, y: -20 });
    expect(useCanvasModes.getState().dragging).toBe(false);
  });

  it("through a crop, a drag across the frame moves along the crop's own axis", () => {
    const crop: PhotoView = { photo, shown: { left: 0, top: 0, width: 700, height: 450 }, crop: { cx: 1000, cy: 750, w: 1400, h: 900, angleDeg: 90 } };
    show(two, crop);
    dragBy(q("[data-testid=poi-label][data-id=school]")!, 10, 0);
    const o = edits().poiOffsets!.school!;
    expect([o.x, o.y].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([0, 20]);
  });

  it("a dot sets its base offset, or with Correct all POIs on hands the target to the camera solve", () => {
    show({ ...two, poiBaseOffsets: { school: { x: 5, y: 0 } } });
    const dot = () => q("[data-testid=poi-dot][data-id=school]")!;
    dragBy(dot(), -4, 8);
    expect(edits().poiBaseOffsets!.school).toEqual({ x: -5, y: 20 });
    correctAllOn = true;
    act(() => useProject.setState({ edits: { [A]: { ...edits(), calibration: { yawOffset: 0, pitchOffset: 0 } } } }));
    correctAll.mockImplementation(() => {
      useProject.setState((p) => ({ edits: { [A]: { ...p.edits[A]!, calibration: { yawOffset: 1, pitchOffset: 0 } } } }));
      return true;
    });
    dragBy(dot(), 8, 0);
    // The place lands under the pointer: where the dot was drawn (its base offset included) plus the movement.
    expect(correctAll).toHaveBeenLastCalledWith(A, "school", { x: 500 - 5 + 20, y: 700 + 20 });
    expect(ended).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a label", "[data-testid=poi-label][data-id=school]", false],
    ["a dot", "[data-testid=poi-dot][data-id=school]", false],
    ["a dot turning the camera", "[data-testid=poi-dot][data-id=school]", true],
    ["the house pin", "[data-testid=anchor-pin-hit]", false, "label"],
    ["the address badge", "[data-testid=anchor-badge]", false],
  ] as [string, string, boolean, string?][])("Escape during the drag of %s puts it back and records nothing", (_name, css, turning, mode) => {
    correctAllOn = turning;
    correctAll.mockImplementation(() => {
      useProject.setState((p) => ({
        edits: { [A]: { ...p.edits[A]!, calibration: { yawOffset: 3, pitchOffset: 1 }, calibrationSource: "poi", poiBaseOffsets: {} } },
      }));
      return true;
    });
    const start: PhotoEditState = {
      ...two,
      calibrationSource: "exif",
      anchor,
      anchorLabelOffset: -80,
      poiOffsets: { school: { x: 0, y: -40 } },
      poiBaseOffsets: { school: { x: 5, y: 0 } },
    };
    show(start, whole, mode ? { anchorStyle: { mode } } : {});
    const el = q(css)!;
    pointer(el, "pointerdown", 100, 100);
    pointer(el, "pointermove", 110, 120);
    pointer(el, "pointermove", 130, 140);
    expect(edits()).not.toEqual(start);
    const key = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => void window.dispatchEvent(key));
    expect(key.defaultPrevented).toBe(true);
    expect(edits()).toEqual(start);
    expect(useCanvasModes.getState().dragging).toBe(false);
    // The pointer goes on and is let go: nothing more moves, no follow-up runs.
    pointer(el, "pointermove", 150, 160);
    pointer(el, "pointerup", 150, 160);
    expect(edits()).toEqual(start);
    expect(ended).not.toHaveBeenCalled();
  });

  it("the badge moves vertically only, into anchorLabelOffset", () => {
    show({ ...two, anchor, anchorLabelOffset: -80 });
    dragBy(q("[data-testid=anchor-badge]")!, 30, -6);
    expect(edits().anchorLabelOffset).toBe(-95);
    expect(edits().anchor!.pixelX).toBe(1000);
  });

  it("the house pin drags in flight-data mode only, keeps its label offset and stops counting as placed from the address", () => {
    useModes.setState({ flightData: false });
    show({ ...two, anchor: { ...anchor, fromAddress: true } }, whole, { anchorStyle: { mode: "label" } });
    expect(q("[data-testid=anchor-pin-hit]")).toBeNull();
    act(() => useModes.setState({ flightData: true }));
    dragBy(q("[data-testid=anchor-pin-hit]")!, 8, 4);
    expect(edits().anchor).toEqual({ ...anchor, pixelX: 1020, pixelY: 1210 });
    expect(edits().anchorLabelOffset).toBe(0);
  });
});
