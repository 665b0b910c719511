// The boundary's style section on the shared panel controls: its rows and
// values as shown, a switch that turns the outside blur on (and brings its
// amount), and nothing changing while the photo's editing waits.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { BlockMarker } from "../../../domain/photoEdit";
import { useProject } from "../../../state/project";
import { useSavedEdits } from "../../../state/savedEdits";
import { StyleSection } from "./StyleSection";
import { setBoundaryPorts } from "./tool";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// The sliders measure their thumbs; jsdom has no ResizeObserver.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

const PATH = "/shoot/a.jpg";
const MARKER = {
  id: "block-1", points: [{ x: 0, y: 0 }, { x: 400, y: 0 }, { x: 400, y: 300 }], closed: true,
  stroke: { color: "#FFFFFF", width: 3 }, fill: { color: "not a colour", opacity: 0.15 }, outside: { color: "#000000", opacity: 0.4 },
  texts: [],
} as unknown as BlockMarker;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  useSavedEdits.setState({ byPath: {} });
  useProject.setState({ shown: PATH, selected: [PATH], edits: { [PATH]: { blockMarker: MARKER } } });
  setBoundaryPorts({ now: () => 1, confirm: async () => true, folderNextStyle: () => null, setFolderNextStyle: () => {}, log: () => {} });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  setBoundaryPorts(null);
});

const marker = () => useProject.getState().edits[PATH]!.blockMarker!;
const render = (disabled = false) => act(() => root.render(<StyleSection marker={marker()} disabled={disabled} />));
const q = (css: string) => host.querySelector<HTMLElement>(css);
const value = (id: string) => q(`[data-testid=${id}-value]`)?.textContent;

describe("the boundary style section", () => {
  it("shows each value as before, and a colour that is none as white", () => {
    render();
    expect([value("bd-stroke-width"), value("bd-fill-opacity"), value("bd-outside-opacity")]).toEqual(["3 px", "15%", "40%"]);
    expect(q("[data-testid=bd-fill-color] input")!.getAttribute("value")).toBe("#ffffff");
    expect(q("[data-testid=bd-blur-amount]")).toBeNull();
  });

  it("the Blur switch turns the outside blur on and brings Blur Amount", () => {
    render();
    act(() => q("[data-testid=bd-effect-blur-switch]")!.click());
    expect(marker().outside.effectBlur).toBe(true);
    render();
    expect(q("[data-testid=bd-effect-blur-switch]")!.getAttribute("aria-checked")).toBe("true");
    expect(value("bd-blur-amount")).toBe(`${marker().outside.blurAmount}`);
  });

  it("changes nothing while the photo's editing waits", () => {
    useSavedEdits.setState({ byPath: { [PATH]: "reading" } });
    render(true);
    const switchEl = q("[data-testid=bd-effect-bw-switch]") as HTMLButtonElement;
    expect(switchEl.disabled).toBe(true);
    act(() => switchEl.click());
    expect(marker().outside.effectBw).toBeFalsy();
  });
});
