// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { installKeyboard, type KeyContext } from "../../actions/keyboard";
import { ActionRegistry } from "../../actions/registry";
import { setBeforeHeld, useTonePreview } from "../../state/tonePreview";
import { registerBeforeKey } from "./tone";

const ctx = (): KeyContext => ({
  photosLoaded: true, folderQuestionOpen: false, modalOpen: false, closeModal: () => undefined, dialogOpen: false,
});

function press(type: "keydown" | "keyup", target: EventTarget = document.body) {
  target.dispatchEvent(new KeyboardEvent(type, { code: "Backslash", key: "\\", bubbles: true, cancelable: true }));
}

const held = () => useTonePreview.getState().before;

describe('the "\\" key', () => {
  const stops: (() => void)[] = [];
  afterEach(() => {
    stops.splice(0).forEach((s) => s());
    setBeforeHeld(false);
    document.body.innerHTML = "";
  });

  it("shows before while held, through the key registry, and never from a text field", () => {
    const registry = new ActionRegistry();
    stops.push(registerBeforeKey(registry), installKeyboard(registry, ctx));
    press("keydown");
    expect(held()).toBe(true);
    press("keydown"); // key repeat
    press("keyup");
    expect(held()).toBe(false);

    const field = document.body.appendChild(document.createElement("input"));
    press("keydown", field);
    expect(held()).toBe(false);

    press("keydown");
    window.dispatchEvent(new Event("blur"));
    expect(held()).toBe(false);
  });
});
