// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { ActionRegistry, hintText } from "./registry";
import { routeKey, type KeyContext } from "./keyboard";

function key(code: string, mods: Partial<KeyboardEventInit> = {}, target?: HTMLElement) {
  const e = new KeyboardEvent("keydown", { code, bubbles: true, cancelable: true, ...mods });
  if (target) Object.defineProperty(e, "target", { value: target });
  return e;
}

const ctx = (over: Partial<KeyContext> = {}): KeyContext => ({
  photosLoaded: true,
  folderQuestionOpen: false,
  modalOpen: false,
  closeModal: () => undefined,
  dialogOpen: false,
  ...over,
});

describe("action registry", () => {
  it("gives a hint with the registered shortcut", () => {
    const r = new ActionRegistry();
    r.register(
      { id: "export", label: "Export", keys: [{ code: "KeyE", ctrl: true }, { code: "Digit0" }], run: () => undefined },
      { id: "rate", label: "Rate", hint: "Rate this photo (Alt+0–5)", keysLabel: "Alt+0–5", run: () => undefined },
    );
    expect(hintText(r.get("export")!)).toBe("Export (Ctrl+E)");
    expect(hintText(r.get("rate")!)).toBe("Rate this photo (Alt+0–5)");
  });

  it("routes keys under each action's scope", () => {
    const r = new ActionRegistry();
    const next = vi.fn();
    const exportDialog = vi.fn();
    const tab = vi.fn();
    r.register(
      { id: "next", label: "Next photo", keys: [{ code: "ArrowRight" }], run: next },
      { id: "export", label: "Export", keys: [{ code: "Digit0" }], scope: { inList: false }, run: exportDialog },
      { id: "tab4", label: "POI Search", keys: [{ code: "Digit4" }], run: tab },
    );
    expect(routeKey(key("ArrowRight"), r, ctx())).toBe(true);
    expect(routeKey(key("ArrowRight"), r, ctx({ dialogOpen: true }))).toBe(false);
    expect(routeKey(key("ArrowRight"), r, ctx({ photosLoaded: false }))).toBe(false);
    expect(routeKey(key("ArrowRight"), r, ctx({ folderQuestionOpen: true }))).toBe(false);
    const input = document.createElement("input");
    expect(routeKey(key("Digit4", {}, input), r, ctx())).toBe(false);
    const list = document.createElement("ul");
    const item = document.createElement("li");
    list.appendChild(item);
    expect(routeKey(key("Digit0", {}, item), r, ctx())).toBe(false);
    expect(routeKey(key("Digit4", {}, item), r, ctx())).toBe(true);
    // Alt+4 is another chord, not the digit.
    expect(routeKey(key("Digit4", { altKey: true }), r, ctx())).toBe(false);
    expect([next.mock.calls.length, exportDialog.mock.calls.length, tab.mock.calls.length]).toEqual([1, 0, 1]);
  });

  it("only Escape works while the chooser or the export dialog is open", () => {
    const r = new ActionRegistry();
    const next = vi.fn();
    const close = vi.fn();
    r.register({ id: "next", label: "Next", keys: [{ code: "ArrowRight" }], run: next });
    expect(routeKey(key("ArrowRight"), r, ctx({ modalOpen: true, closeModal: close }))).toBe(false);
    expect(routeKey(key("Escape"), r, ctx({ modalOpen: true, closeModal: close }))).toBe(true);
    expect([next.mock.calls.length, close.mock.calls.length]).toEqual([0, 1]);
  });

  it("keeps the page from zooming on Ctrl+= / Ctrl+- / Ctrl+0", () => {
    const e = key("Equal", { ctrlKey: true, shiftKey: true });
    routeKey(e, new ActionRegistry(), ctx({ photosLoaded: false }));
    expect(e.defaultPrevented).toBe(true);
  });
});
