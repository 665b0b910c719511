// The overlay over the photo: the banner's two texts, and a ring that shows
// only while its anchor is still pending at its pixel, on its own photo.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAnchorMode } from "../../state/anchorMode";
import { useAnchorRing } from "../../state/anchorRing";
import { useModes } from "../../state/modes";
import { useProject } from "../../state/project";
import { AnchorOverlay, BANNER_KNOWN_POINT, BANNER_PROPERTY } from "./AnchorOverlay";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const A = "/shoot/a.jpg";
const pending = { pixelX: 400, pixelY: 300, lat: 0, lon: 0, name: "", address: "" };
let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  useAnchorMode.setState({ active: false, markingProperty: false });
  useAnchorRing.setState({ ring: null });
  useProject.setState({ edits: {} });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const render = (path = A) => act(() => root.render(<AnchorOverlay path={path} scale={0.5} />));
const banner = () => host.querySelector("[data-testid=anchor-banner]")?.textContent ?? null;
const ring = () => host.querySelector<HTMLElement>("[data-testid=anchor-ring]");

describe("anchor overlay", () => {
  it.each([
    ["calibration mode", false, false, BANNER_KNOWN_POINT],
    ["marking the property in calibration mode", false, true, BANNER_KNOWN_POINT],
    ["flight-data mode", true, false, BANNER_KNOWN_POINT],
    ["marking the property in flight-data mode", true, true, BANNER_PROPERTY],
  ])("banner, %s", (_what, flightData, markingProperty, text) => {
    useModes.setState({ flightData });
    useAnchorMode.setState({ active: true, markingProperty });
    render();
    expect(banner()).toBe(text);
    act(() => useAnchorMode.setState({ active: false }));
    expect(banner()).toBeNull();
  });

  it("draws the ring at its pixel, scaled, only while that anchor is pending on that photo", () => {
    useProject.setState({ edits: { [A]: { anchor: pending } } });
    useAnchorRing.setState({ ring: { path: A, x: 400, y: 300 } });
    render();
    expect([ring()?.style.left, ring()?.style.top]).toEqual(["200px", "150px"]);
    render("/shoot/b.jpg");
    expect(ring()).toBeNull();
    render();
    act(() => useProject.setState({ edits: { [A]: { anchor: { ...pending, lat: 47.1, lon: 8.2, name: "Hall" } } } }));
    expect(ring()).toBeNull();
  });
});
