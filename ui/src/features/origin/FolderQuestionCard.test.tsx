// The folder question's card: its two steps, the first 400 ms that ignore
// clicks and Escape, Tab kept inside, the four ways to skip, a declined
// change that keeps it open, and "Add" only once a place is picked.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShootOrigin } from "../../domain/photoEdit";
import { useFolderOrigin } from "../../state/folderOrigin";
import { installPlaceSearch } from "../place-search";
import type { OriginFlows } from "./flows";
import { FolderQuestionCard } from "./FolderQuestionCard";
import type { FolderQuestion, Question } from "./question";
import { useFolderQuestion } from "./questionStore";
import { installOrigin } from "./session";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const found: Question = {
  folder: "/f",
  step: "question",
  answer: {
    ok: true,
    match: "same",
    text: "12a/34 Main St",
    address: { formatted: "12a/34 Main St, Town", name: "12a/34 Main St", placeId: "P1", lat: 47.1, lon: 8.2 },
    distanceM: 5,
    source: { kind: "files", photos: 3, of: 3 },
  },
};

let root: Root;
let host: HTMLDivElement;
let now = 0;
let answer = true;
let flows: Record<"setFolderOrigin" | "skipToShoot", ReturnType<typeof vi.fn>>;
let question: { decide: ReturnType<typeof vi.fn>; toField: ReturnType<typeof vi.fn> };
const stops: (() => void)[] = [];

beforeEach(() => {
  now = 0;
  answer = true;
  vi.spyOn(performance, "now").mockImplementation(() => now);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  flows = {
    setFolderOrigin: vi.fn(async (o: ShootOrigin) => (answer && useFolderOrigin.setState({ origin: o }), answer)),
    skipToShoot: vi.fn(async () => (answer && useFolderOrigin.setState({ origin: { kind: "drone" } }), answer)),
  };
  question = { decide: vi.fn(), toField: vi.fn((text: string) => useFolderQuestion.setState({ question: { folder: "/f", step: "field", text, unchecked: false } })) };
  stops.push(
    installOrigin({ flows: flows as unknown as OriginFlows, settings: { sensorScale: 1, projectionModel: "v2" }, question: question as unknown as FolderQuestion }),
    installPlaceSearch({
      autocomplete: async (input) => [{ placeId: "p1", mainText: `${input} Rd`, secondaryText: "Town", fullText: `${input} Rd, Town` }],
      details: async (placeId) => ({ placeId, lat: 47.2, lon: 8.3, name: "Rd", address: "1 Rd, Town" }),
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as number),
      bias: () => null,
      localSession: false,
    }),
  );
  useFolderOrigin.setState({ origin: null });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  stops.splice(0).forEach((s) => s());
  vi.restoreAllMocks();
  useFolderQuestion.setState({ question: null, open: false });
});

const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
function open(q: Question) {
  act(() => useFolderQuestion.setState({ question: q, open: true }));
  act(() => root.render(<FolderQuestionCard />));
}
const card = () => document.querySelector<HTMLElement>("[data-testid=folder-question]");
const button = (label: string) =>
  [...(card()?.querySelectorAll("button") ?? [])].find((b) => b.textContent?.trim() === label || b.getAttribute("aria-label") === label)!;
const key = (k: string, shift = false) =>
  act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey: shift, bubbles: true, cancelable: true })));

describe("the folder question card", () => {
  it("asks with the found address and its source, and takes the focus on Yes", () => {
    open(found);
    expect(card()!.querySelector("#fq-title")!.textContent).toContain("Was this shoot at 12a/34 Main St, Town?");
    expect(card()!.textContent).toContain("Found in the names of all 3 photos.");
    expect(document.activeElement).toBe(button("Yes"));
  });

  it("ignores clicks and Escape for its first 400 ms, then Yes sets the address with its unit upper-cased", async () => {
    open(found);
    now = 399;
    act(() => button("Yes").click());
    key("Escape");
    expect(flows.setFolderOrigin).not.toHaveBeenCalled();
    expect(flows.skipToShoot).not.toHaveBeenCalled();
    now = 400;
    act(() => button("Yes").click());
    await flush();
    expect(flows.setFolderOrigin).toHaveBeenCalledWith({
      kind: "address", lat: 47.1, lon: 8.2, name: "12A/34 Main St", address: "12a/34 Main St, Town", placeId: "P1",
    });
    expect(question.decide).toHaveBeenCalledWith(expect.objectContaining({ kind: "address" }));
  });

  it("keeps Tab and Shift+Tab among its own controls", () => {
    open(found);
    const order = ["Yes", QUESTION_SKIP, "Edit address", "No", "Yes"];
    for (const label of order.slice(1)) {
      key("Tab");
      expect(document.activeElement).toBe(button(label));
    }
    key("Tab", true);
    expect(document.activeElement).toBe(button("No"));
  });

  it.each<[string, () => void]>([
    ["the close button", () => act(() => button(QUESTION_SKIP).click())],
    ["Escape", () => key("Escape")],
    ["the backdrop", () => act(() => void document.querySelector("[data-testid=fq-backdrop]")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })))],
  ])("skips to the shoot through %s; a declined change keeps the card", async (_name, how) => {
    open(found);
    now = 1000;
    answer = false;
    how();
    await flush();
    expect(flows.skipToShoot).toHaveBeenCalledWith({ scope: "folder" });
    expect(question.decide).not.toHaveBeenCalled();
    answer = true;
    how();
    await flush();
    expect(question.decide).toHaveBeenCalledWith({ kind: "drone" });
  });

  it("Edit address opens the field with the found text; Add waits for a pick, and an edit clears it", async () => {
    open(found);
    now = 1000;
    act(() => button("Edit address").click());
    expect(question.toField).toHaveBeenCalledWith("12a/34 Main St");
    await flush();
    const input = card()!.querySelector<HTMLInputElement>("input")!;
    expect(input.value).toBe("12a/34 Main St");
    expect(input.placeholder).toBe("Search the photographed address...");
    expect(button("Add").disabled).toBe(true);
    expect(card()!.textContent).toContain(QUESTION_SKIP);
    const suggestion = card()!.querySelector("[role=option]")!;
    act(() => void suggestion.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    await flush();
    expect(button("Add").disabled).toBe(false);
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      set.call(input, "12a/34 Main");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(button("Add").disabled).toBe(true);
  });

  it("notes an answer that could not be checked", () => {
    open({ folder: "/f", step: "field", text: "", unchecked: true });
    expect(card()!.textContent).toContain("The address found for this folder could not be checked.");
    expect(card()!.textContent).toContain("Where was this shoot? Type the photographed address, or skip to measure from the shoot itself.");
  });
});

const QUESTION_SKIP = "Skip: measure from the shoot itself";
