// The walkthrough's views over a stand-in run: what each stage shows, where
// the step card stands beside its target, and which run operation each
// control calls.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Watched } from "./progress";
import type { Stage } from "./steps";
import { useWalkthrough, type Walkthrough } from "./walkthrough";
import { WalkthroughOverlay } from "./Walkthrough";
import { useWatched } from "./watched";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let run: Record<keyof Walkthrough, ReturnType<typeof vi.fn>>;

const ready: Partial<Watched> = { flightData: true, hasImage: true, exifRead: true, hasGps: true };

function show(stage: Stage, w: Partial<Watched> = {}, mode: "sample" | "own" = "sample") {
  act(() => {
    useWatched.setState({ ...ready, ...w });
    useWalkthrough.setState({ stage, mode, loadingSample: false });
    root.render(<WalkthroughOverlay run={run as unknown as Walkthrough} />);
  });
}

const q = (css: string) => document.querySelector<HTMLElement>(css);
const byText = (text: string) =>
  Array.from(document.querySelectorAll<HTMLElement>("button, span, p, h2")).find((e) => e.textContent?.trim() === text);
const click = (el: HTMLElement | undefined | null) => act(() => el!.click());

/** A target element whose measured rectangle is `box`. */
function target(id: string, box: { left: number; top: number; width: number; height: number }) {
  const el = document.createElement("div");
  el.id = id;
  el.getBoundingClientRect = () => ({ ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height, toJSON: () => box }) as DOMRect;
  el.scrollIntoView = vi.fn();
  document.body.append(el);
  return el;
}

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  run = {
    start: vi.fn(), close: vi.fn(), dismiss: vi.fn(), chooseSample: vi.fn(), chooseOwn: vi.fn(),
    switchToSample: vi.fn(), next: vi.fn(), finish: vi.fn(), watch: vi.fn(), folderChanged: vi.fn(),
  };
  Object.defineProperty(window, "innerWidth", { value: 1400, configurable: true });
  Object.defineProperty(window, "innerHeight", { value: 900, configurable: true });
});

afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = "";
});

describe("welcome", () => {
  it("shows its texts and offers the sample, own photos and later", () => {
    show("welcome");
    const card = q("[data-testid=walkthrough-welcome]")!;
    expect(card.querySelector("h2")!.textContent).toBe(" Welcome to Velmorant");
    for (const t of [
      "Label your first image, the smart way",
      "A couple of minutes · no rush — explore as you go.",
    ]) expect(card.textContent).toContain(t);
    click(byText("Try a sample photo"));
    click(byText("Open my folder"));
    click(byText("Maybe later"));
    expect([run.chooseSample, run.chooseOwn, run.dismiss].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
  });
});

describe("a step card", () => {
  it("stands 16 px left of its target with the hole around it, and counts the step", () => {
    target("onboarding-exif", { left: 1000, top: 120, width: 380, height: 300 });
    show("info");
    const card = q("[data-testid=walkthrough-card]")!;
    expect([card.style.left, card.style.top, card.style.width]).toEqual(["644px", "120px", ""]);
    expect(card.textContent).toContain("Step 1 of 6");
    expect(q("[data-testid=walkthrough-hole]")!.getAttribute("d")).toMatch(/^M1006 114H/);
    expect(card.querySelectorAll(".wt-dot")).toHaveLength(6);
    click(byText("Next"));
    click(q("button[aria-label='Skip walkthrough']"));
    expect([run.next.mock.calls.length, run.dismiss.mock.calls.length]).toEqual([1, 1]);
  });

  it.each<[string, Stage, Partial<Watched>, string, string]>([
    ["address in flight-data mode", "address", {}, "Step 2 of 6", "go ahead — try it"],
    ["address in calibration mode", "address", { flightData: false }, "Step 3 of 7", "go ahead — try it"],
    ["select without an enabled place", "select", {}, "Step 4 of 6", "Tick at least one place"],
  ])("%s", (_, stage, w, count, hint) => {
    show(stage, w);
    expect(q("[data-testid=walkthrough-card]")!.textContent).toContain(count);
    expect(q("[data-testid=walkthrough-hint]")!.textContent).toBe(hint);
    expect(q("[data-testid=walkthrough-next]")).toBeNull();
  });

  it("carries the notice for own photos, whose button switches to the sample", () => {
    show("pois", { flightData: false, hasGps: false, gpsNotice: "This photo has no GPS data — Velmorant needs the location EXIF that drones embed." }, "own");
    expect(q("[data-testid=walkthrough-notice]")!.textContent).toContain("This photo has no GPS data");
    click(byText("Use the sample photo"));
    expect(run.switchToSample).toHaveBeenCalledTimes(1);
  });

  it("shows the loading bar until a photo shows; its skip dismisses", () => {
    show("info", { hasImage: false }, "own");
    expect(q("[data-testid=walkthrough-loading]")!.textContent).toContain("Pick a folder with your drone photos…");
    click(byText("skip"));
    expect(run.dismiss).toHaveBeenCalledTimes(1);
  });

  it("gives way to the side note while the export dialog is open", () => {
    show("export", { exportDialogOpen: true });
    expect(q("[data-testid=walkthrough-card]")).toBeNull();
    expect(q("[data-testid=walkthrough-dim]")).toBeNull();
    expect(q("[data-testid=walkthrough-export-note] h2")!.textContent).toBe(" Deliver");
  });
});

describe("explore", () => {
  it("lists five things to try; Start creating finishes and a click outside closes", () => {
    show("explore");
    const card = q("[data-testid=walkthrough-explore]")!;
    expect(Array.from(card.querySelectorAll("li b")).map((b) => b.textContent)).toEqual([
      "Boundary", "Edit image", "Logo & fonts", "Starred POIs", "Batch export",
    ]);
    click(byText("Start creating"));
    expect(run.finish).toHaveBeenCalledTimes(1);
    expect(run.close).not.toHaveBeenCalled();
    act(() => void document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(run.close).toHaveBeenCalledTimes(1);
  });
});
