// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { ActionRegistry, hintText } from "../../actions/registry";
import { routeKey, type KeyContext } from "../../actions/keyboard";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { RATE_ACTION, registerFilmstripActions } from "./actions";
import { rateShown } from "./selection";

const ctx: KeyContext = { photosLoaded: true, folderQuestionOpen: false, modalOpen: false, closeModal: () => undefined, dialogOpen: false };
const press = (r: ActionRegistry, code: string, mods: KeyboardEventInit = {}) =>
  routeKey(new KeyboardEvent("keydown", { code, cancelable: true, ...mods }), r, ctx);
const ratings = () => Object.fromEntries(Object.entries(useProject.getState().edits).map(([p, e]) => [p, e.rating]));

describe("filmstrip keys", () => {
  let r: ActionRegistry;
  beforeEach(() => {
    r = new ActionRegistry();
    registerFilmstripActions(r);
    usePhotos.setState({ photos: ["a", "b", "c", "d"].map((path) => ({ path, base64: null, exif: undefined })), folderLoad: 1 });
    useProject.setState({ edits: {}, selected: ["a", "b", "c"], shown: "b" });
  });

  it("rates the selection holding the shown photo with Alt+digit, else the shown photo", () => {
    expect(hintText(r.get(RATE_ACTION)!)).toBe("Rate this photo (Alt+0–5)");
    expect(press(r, "Digit3", { altKey: true })).toBe(true);
    expect(ratings()).toEqual({ a: 3, b: 3, c: 3 });
    useProject.setState({ selected: ["a", "c"], shown: "d" });
    press(r, "Numpad5", { altKey: true });
    expect(ratings()).toEqual({ a: 3, b: 3, c: 3, d: 5 });
    // Alt+6 is no rating; a plain digit is a tab key, not a rating.
    expect(press(r, "Digit6", { altKey: true })).toBe(false);
    press(r, "Digit1");
    expect(ratings().d).toBe(5);
  });

  it("steps with the arrows, selecting alone, and selects all with Ctrl+A", () => {
    press(r, "ArrowRight");
    expect(useProject.getState()).toMatchObject({ selected: ["c"], shown: "c" });
    press(r, "ArrowLeft");
    press(r, "ArrowLeft");
    press(r, "ArrowLeft");
    expect(useProject.getState()).toMatchObject({ selected: ["a"], shown: "a" });
    press(r, "KeyA", { ctrlKey: true });
    expect(useProject.getState()).toMatchObject({ selected: ["a", "b", "c", "d"], shown: "a" });
  });

  it("clears the shown photo's rating when its current star is clicked", () => {
    rateShown(4, 0);
    expect(ratings()).toEqual({ b: 4 });
    rateShown(4, 4);
    expect(ratings()).toEqual({ b: 0 });
  });
});
