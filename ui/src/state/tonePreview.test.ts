import { beforeEach, describe, expect, it } from "vitest";
import {
  keepToneBitmap,
  settleTonePreview,
  showTonePreview,
  takeToneBitmap,
  toneQuickFor,
  useTonePreview,
} from "./tonePreview";

function bitmap() {
  const b = { width: 4, height: 3, closed: false, close: () => void (b.closed = true) };
  return b;
}
const asBitmap = (b: ReturnType<typeof bitmap>) => b as unknown as ImageBitmap;
const size = { sourceWidth: 40, sourceHeight: 30 };
const full = (url: string) => ({ path: "a.jpg", url, ...size });
const quick = (url: string) => ({ path: "a.jpg", url, quick: true, ...size });

describe("first previews and the full one", () => {
  beforeEach(() => showTonePreview(null));

  it("draws a first preview's bitmap once and closes it; a superseded one is closed undrawn", () => {
    const one = bitmap();
    const two = bitmap();
    const t1 = keepToneBitmap(asBitmap(one));
    showTonePreview(quick(t1));
    const t2 = keepToneBitmap(asBitmap(two));
    showTonePreview(quick(t2));
    expect(one.closed).toBe(true);
    const drawn: unknown[] = [];
    expect(takeToneBitmap(t2, (b) => drawn.push(b))).toBe(true);
    expect(drawn).toEqual([two]);
    expect(two.closed).toBe(true);
    expect(takeToneBitmap(t2, () => drawn.push("again"))).toBe(false);
    expect(toneQuickFor(useTonePreview.getState(), "a.jpg")?.url).toBe(t2);
    expect(toneQuickFor({ ...useTonePreview.getState(), before: true }, "a.jpg")).toBeNull();
  });

  it("keeps at most three bitmaps that were never shown", () => {
    const all = [bitmap(), bitmap(), bitmap(), bitmap(), bitmap()];
    all.forEach((b) => keepToneBitmap(asBitmap(b)));
    expect(all.map((b) => b.closed)).toEqual([true, true, false, false, false]);
  });

  it("lets a first preview give way only to a full one shown after it, once decoded", () => {
    showTonePreview(full("data:old"));
    showTonePreview(quick(keepToneBitmap(asBitmap(bitmap()))));
    // The older full preview decoding late does not hide the newer first one.
    settleTonePreview("data:old");
    expect(useTonePreview.getState().quick).not.toBeNull();
    showTonePreview(full("data:new"));
    expect(useTonePreview.getState().quick).not.toBeNull();
    settleTonePreview("data:new");
    expect(useTonePreview.getState().quick).toBeNull();
    expect(useTonePreview.getState().preview?.url).toBe("data:new");
  });

  it("drops the first preview at once for a full one already shown, and with the preview", () => {
    showTonePreview(full("data:x"));
    const b = bitmap();
    showTonePreview(quick(keepToneBitmap(asBitmap(b))));
    showTonePreview(full("data:x"));
    expect(useTonePreview.getState().quick).toBeNull();
    expect(b.closed).toBe(true);
    showTonePreview(quick(keepToneBitmap(asBitmap(bitmap()))));
    showTonePreview(null);
    expect(useTonePreview.getState()).toMatchObject({ preview: null, quick: null });
  });
});
