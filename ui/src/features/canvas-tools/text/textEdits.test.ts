// The text tool's actions on the store: where "Add text" puts a text and how
// it styles it, which changes become the last style used, and nothing written
// while the photo's saved edits are not in.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { KEYS, type KeyValueStorage } from "../../../domain/settings";
import { useCanvasModes } from "../../../state/canvasModes";
import { useProject } from "../../../state/project";
import { useSavedEdits, type SavedEditsStatus } from "../../../state/savedEdits";
import { notePhotoSpace } from "../../preview";
import { addText, editText, installTextTool, removeText } from "./textEdits";

const A = "/shoot/a.png";

function memoryStorage(init: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...init };
  return {
    data,
    getItem: (k) => data[k] ?? null,
    setItem: (k, v) => void (data[k] = v),
    removeItem: (k) => void delete data[k],
  };
}

let storage: ReturnType<typeof memoryStorage>;
let uninstall: () => void;

function install(init: Record<string, string> = {}) {
  storage = memoryStorage(init);
  uninstall = installTextTool({ storage, now: () => 36 ** 3, random: () => 0.5 });
}

beforeEach(() => {
  useProject.setState({ edits: {} });
  useCanvasModes.setState({ selectedText: null });
  useSavedEdits.setState({ byPath: {} });
  // The photo-size rule's answer for this photo: a PNG without size tags, in its own pixels.
  notePhotoSpace(A, { width: 1600, height: 1200 });
});

afterEach(() => uninstall());

const texts = () => useProject.getState().edits[A]?.freeTexts ?? [];

describe("Add text", () => {
  it("puts \"New text\" at the photo's centre, or the shown crop's, with the last style used", () => {
    install({ [KEYS.stickyTextStyle]: JSON.stringify({ fontSize: 30, fontId: "bundled:lora", color: "#ff0000" }) });
    expect(addText(A)).toBe(true);
    expect(texts()[0]).toEqual({
      id: "ft-1000-b8jk", x: 800, y: 600, content: "New text", fontSize: 30, fontId: "bundled:lora", color: "#ff0000",
      showBackground: false, bgColor: "#000000", bgOpacity: 0.6, rotation: 0,
    });
    expect(useCanvasModes.getState().selectedText).toEqual({ path: A, kind: "free", id: "ft-1000-b8jk" });

    // The selected text's style wins over the stored one; a crop's centre over the photo's.
    editText(A, { kind: "free", id: "ft-1000-b8jk" }, { rotation: 30, fontSize: 50 });
    useProject.setState((p) => ({ edits: { ...p.edits, [A]: { ...p.edits[A], crop: { cx: 300, cy: 200, w: 400, h: 300, angleDeg: 0 } } } }));
    addText(A);
    expect(texts()[1]).toMatchObject({ x: 300, y: 200, fontSize: 50, fontId: "bundled:lora", rotation: 0 });
  });

  it("uses the defaults when the stored style is unusable", () => {
    install({ [KEYS.stickyTextStyle]: JSON.stringify({ fontSize: "big", fontId: "bundled:lora" }) });
    addText(A);
    expect(texts()[0]).toMatchObject({ fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF" });
  });
});

describe("the last style used", () => {
  it("is stored by a change of font, size, colour or background, never by content, rotation or position", () => {
    install();
    addText(A);
    const ref = { kind: "free" as const, id: texts()[0]!.id };
    editText(A, ref, { content: "Lot 7" });
    editText(A, ref, { rotation: 12, x: 5, y: 6 });
    expect(storage.data[KEYS.stickyTextStyle]).toBeUndefined();
    editText(A, ref, { showBackground: true }, true);
    expect(JSON.parse(storage.data[KEYS.stickyTextStyle]!)).toEqual({
      fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: true, bgColor: "#000000", bgOpacity: 0.6,
    });
  });
});

describe("a photo whose saved edits are not in", () => {
  it.each<SavedEditsStatus>(["reading", "unlisted"])("%s: nothing is added, changed, removed or stored", (status) => {
    install();
    addText(A);
    const before = useProject.getState().edits[A];
    useSavedEdits.setState({ byPath: { [A]: status } });
    expect(addText(A)).toBe(false);
    const ref = { kind: "free", id: texts()[0]!.id } as const;
    editText(A, ref, { fontSize: 40 }, true);
    removeText(A, ref);
    expect(useProject.getState().edits[A]).toBe(before);
    expect(storage.data[KEYS.stickyTextStyle]).toBeUndefined();
  });

  it("unreadable: texts are added, changed and removed as usual", () => {
    install();
    useSavedEdits.setState({ byPath: { [A]: "unreadable" } });
    expect(addText(A)).toBe(true);
    const ref = { kind: "free", id: texts()[0]!.id } as const;
    editText(A, ref, { fontSize: 40 }, true);
    expect(texts()[0]!.fontSize).toBe(40);
    expect(storage.data[KEYS.stickyTextStyle]).toBeDefined();
    removeText(A, ref);
    expect(texts()).toHaveLength(0);
  });
});
