import { afterEach, describe, expect, it } from "vitest";
import { editingWaits, savedEditsLine, selectionLine, useSavedEdits, type SavedEditsState, type SavedEditsStatus } from "./savedEdits";

const A = "/f/a.jpg";
const B = "/f/b.jpg";
const name = (p: string) => p.slice(p.lastIndexOf("/") + 1);
const at = (byPath: Record<string, SavedEditsStatus>, listingMessage: string | null = null): SavedEditsState => ({
  folderReading: false,
  byPath,
  listingMessage,
  retryListing: null,
  saveFailure: null,
});

afterEach(() => useSavedEdits.setState(at({})));

describe("the editing rule for the shown photo", () => {
  const listed = "This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each attempt.";
  it.each([
    ["read", {}, false, null],
    ["still being read", { [A]: "reading" }, true, "Reading this photo's saved edits..."],
    ["listing failed", { [A]: "unlisted" }, true, listed],
    // Editing goes on over an unreadable sidecar; the line says it will be replaced.
    ["unreadable", { [A]: "unreadable" }, false, "This photo's saved edits could not be read. Editing it will replace them."],
    ["another photo still being read", { [B]: "reading" }, false, null],
  ] as const)("%s: waits %s, line %s", (_n, byPath, waits, line) => {
    const s = at(byPath as Record<string, SavedEditsStatus>, listed);
    useSavedEdits.setState(s);
    expect(editingWaits(A)).toBe(waits);
    expect(savedEditsLine(s, A)).toBe(line);
  });

  it("never waits without a shown photo", () => {
    useSavedEdits.setState(at({ [A]: "reading" }));
    expect(editingWaits(null)).toBe(false);
  });
});

describe("the selection's line", () => {
  it.each([
    ["one photo", at({ [A]: "reading" }), [A], null],
    ["several, one still being read", at({ [A]: "reading" }), [A, B], "Reading the saved edits of the selected photos..."],
    ["several unreadable", at({ [A]: "unreadable", [B]: "unreadable" }), [A, B], "The saved edits of a.jpg and b.jpg could not be read. Editing one of these photos will replace its saved edits."],
    ["one of several unreadable", at({ [B]: "unreadable" }), [A, B], "b.jpg's saved edits could not be read. Editing it will replace them."],
    ["unlisted before unreadable", at({ [A]: "unreadable", [B]: "unlisted" }, "listing failed"), [A, B], "listing failed"],
  ] as const)("%s", (_n, s, selected, line) => expect(selectionLine(s, selected, name)).toBe(line));
});
