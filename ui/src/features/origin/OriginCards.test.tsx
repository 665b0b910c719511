// The cards at the top of POI Search: the photographed address in its forms
// (no origin, changing, the shoot, an address of the folder or the photo), the
// warning look, the buttons each form offers and what they call.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HintProvider } from "../../components/Hint";
import { droneExif } from "../camera";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { installPlaceSearch } from "../place-search";
import type { OriginFlows } from "./flows";
import { OriginCards } from "./OriginCards";
import { installOrigin } from "./session";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const P = "/f/a.jpg";
const home: ShootOrigin = { kind: "address", lat: 47.372, lon: 8.542, name: "12 Main St", address: "12 Main St, Town" };
let root: Root;
let host: HTMLDivElement;
let flows: Record<keyof OriginFlows, ReturnType<typeof vi.fn>>;
const stops: (() => void)[] = [];

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  flows = {
    setFolderOrigin: vi.fn(async () => true),
    setPhotoOrigin: vi.fn(async () => true),
    skipToShoot: vi.fn(async () => true),
    renameAddress: vi.fn(() => true),
    pinBackToAddress: vi.fn(),
    resetPinLabel: vi.fn(),
  };
  stops.push(
    installOrigin({ flows: flows as unknown as OriginFlows, settings: { sensorScale: 1, projectionModel: "v2" } }),
    installPlaceSearch({
      autocomplete: async () => [],
      details: async () => null,
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as number),
      bias: () => null,
      localSession: false,
    }),
  );
  useModes.setState({ flightData: true });
  usePhotos.setState({ photos: [{ path: P, base64: null, exif: droneExif() }] });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  stops.splice(0).forEach((s) => s());
  useFolderOrigin.setState({ origin: null });
  useProject.setState({ edits: {}, labelStyle: null });
});

function render(state: PhotoEditState, folder: ShootOrigin | null) {
  act(() => {
    useProject.setState({ edits: { [P]: state } });
    useFolderOrigin.setState({ origin: folder });
  });
  act(() => root.render(<HintProvider><OriginCards path={P} /></HintProvider>));
}
const card = () => host.querySelector<HTMLElement>("#onboarding-anchor-address")!;
const buttons = () => [...card().querySelectorAll("button")].map((b) => b.textContent!.trim());
const click = (label: string) => act(() => [...card().querySelectorAll("button")].find((b) => b.textContent!.trim() === label)!.click());

describe("the photographed-address card", () => {
  it.each<[string, PhotoEditState, ShootOrigin | null, string, string[]]>([
    ["no origin", {}, null, "Add the photographed address for accurate distances to POIs. Or Skip: distances are then measured from the shoot.", ["Skip: measure from the shoot itself"]],
    ["no origin, measured from the pin", { anchor: { pixelX: 1, pixelY: 1, lat: 47.372, lon: 8.542, name: "pin", address: "" } }, null,
      "Distances are measured from this photo's anchor for now. Add the photographed address once for the whole folder.", ["Skip: measure from the shoot itself"]],
    ["the folder measures from the drone", {}, { kind: "drone" }, "Distances measured from the shoot (approximate).", ["Add the address", "Measure from the shoot"]],
    ["the folder measures from the shoot's point", {}, { kind: "camera", lat: 47.372, lon: 8.542, from: "crossing" }, "Distances measured from the shoot (approximate).", ["Add the address"]],
    ["the photo measures from its drone", { origin: { kind: "drone" } }, home, "Distances measured from the shoot (approximate).", ["Add the address", "Use the folder's"]],
    ["the folder's address", {}, home, "12 Main St12 Main St, TownWhole folder", ["Change", "This photo only", "Remove"]],
    ["the photo's own address", { origin: { ...home, name: "Shop", address: "Shop" } }, home, "ShopThis photo only", ["Use the folder's", "Change for this photo"]],
  ])("%s", (_name, state, folder, words, want) => {
    render(state, folder);
    expect(card().textContent).toContain(words);
    expect(buttons()).toEqual(want);
    expect(card().querySelector("h3")!.textContent).toBe("Photographed address");
  });

  it("looks like a warning when labels show distances and nothing gives one", () => {
    render({}, null);
    expect(card().classList.contains("is-warning")).toBe(true);
    act(() => useProject.setState({ labelStyle: { showDistance: false } }));
    expect(card().classList.contains("is-warning")).toBe(false);
    render({}, { kind: "drone" });
    act(() => useProject.setState({ labelStyle: null }));
    expect(card().classList.contains("is-warning")).toBe(false);
  });

  it("changes for this photo with its own lead and placeholder, and Cancel goes back", () => {
    render({}, home);
    click("This photo only");
    expect(card().textContent).toContain("For this photo only: the rest of the folder keeps its address.");
    expect(card().querySelector("input")!.placeholder).toBe("Search this photo's address...");
    click("Skip: measure from the shoot itself");
    expect(flows.skipToShoot).toHaveBeenCalledWith({ scope: "photo", path: P });
    click("Cancel");
    expect(buttons()).toEqual(["Change", "This photo only", "Remove"]);
  });

  it.each<[string, PhotoEditState, ShootOrigin | null, string, keyof OriginFlows, unknown[]]>([
    ["Remove", {}, home, "Remove", "setFolderOrigin", [null]],
    ["Use the folder's", { origin: { kind: "drone" } }, home, "Use the folder's", "setPhotoOrigin", [null, P]],
    ["Measure from the shoot", {}, { kind: "drone" }, "Measure from the shoot", "skipToShoot", [{ scope: "folder" }]],
    ["Skip", {}, null, "Skip: measure from the shoot itself", "skipToShoot", [{ scope: "folder" }]],
  ])("%s", (_name, state, folder, label, flow, args) => {
    render(state, folder);
    click(label);
    expect(flows[flow]).toHaveBeenCalledWith(...args);
  });

  it("renames in place: Enter keeps the text, Escape puts the old one back", () => {
    render({}, home);
    const name = () => card().querySelector<HTMLElement>("[data-testid=origin-name]")!;
    const edit = (text: string, key: string) => {
      act(() => void name().dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
      const input = card().querySelector<HTMLInputElement>("[data-testid=origin-name-input]")!;
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      act(() => {
        set.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      act(() => void input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));
    };
    edit("Corner house", "Escape");
    expect(flows.renameAddress).not.toHaveBeenCalled();
    edit("Corner house", "Enter");
    expect(flows.renameAddress).toHaveBeenCalledWith(P, "Corner house");
  });
});

describe("the house-pin card", () => {
  it("shows for an address only, with Back to the address for a hand-placed pin", () => {
    render({}, { kind: "drone" });
    expect(host.querySelector("[data-testid=origin-pin-card]")).toBeNull();
    render({ anchor: { pixelX: 1, pixelY: 1, lat: 47.372, lon: 8.542, name: "pin", address: "" } }, home);
    const pin = host.querySelector<HTMLElement>("[data-testid=origin-pin-card]")!;
    expect(pin.textContent).toContain("Placed by hand.");
    act(() => [...pin.querySelectorAll("button")].find((b) => b.textContent === "Back to the address position")!.click());
    expect(flows.pinBackToAddress).toHaveBeenCalledWith(P);
  });
});
