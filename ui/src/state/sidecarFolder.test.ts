import { describe, expect, it } from "vitest";
import {
  canvasText,
  exportBlockedText,
  initialSidecarState,
  nameList,
  type FolderSidecarState,
} from "./sidecarFolder";

const A = "/f/a.jpg";
const B = "/f/b.jpg";
const at = (o: Partial<FolderSidecarState>): FolderSidecarState => ({ ...initialSidecarState(), folder: "/f", paths: new Set([A, B]), ...o });
const listingFailed = at({ scanPending: true, scanFailed: true, restored: false });
const reading = at({ unread: new Set([A]), restored: false });
const restored = at({ unreadable: new Set([A, B]) });

describe("the folder sidecar state's texts", () => {
  it.each([
    [["a"], "a"],
    [["a", "b"], "a and b"],
    [["a", "b", "c"], "a, b and c"],
    [["a", "b", "c", "d"], "a, b, c and 1 more photo"],
    [["a", "b", "c", "d", "e"], "a, b, c and 2 more photos"],
  ])("lists %j as %s", (names, text) => expect(nameList(names)).toBe(text));

  it.each([
    ["canvas, listing failed", canvasText(listingFailed, 2, A), "This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each attempt."],
    ["canvas, reading", canvasText(reading, 2, A), "Reading this folder's photos and saved edits..."],
    ["canvas, empty folder", canvasText(restored, 0, null), "No photos in this folder."],
    ["canvas, nothing shown", canvasText(restored, 2, null), "Select an image"],
    ["export, reading", exportBlockedText(reading, [A, B]), "Reading the saved edits of the photos to export. Export is available once they are read."],
    ["export, listing failed", exportBlockedText(listingFailed, [B]), "This folder's saved edits could not be listed yet, so its photos would export without them. Export is available once they are listed and read. Velmorant tries again 5 seconds after each attempt."],
    ["export, all read", exportBlockedText(reading, [B]), null],
  ])("%s", (_n, text, expected) => expect(text).toBe(expected));
});
