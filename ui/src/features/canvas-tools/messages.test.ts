import { describe, expect, it } from "vitest";
import {
  clearBoundaryQuestion, drawingWithTextsNote, newBoundaryQuestion, openBoundaryNote, pointCountText, shapeClosedText,
  textTabOpenBoundaryNote,
} from "./messages";

describe("counted boundary and text messages", () => {
  it.each<[string, string | null, string | null]>([
    ["points 1", pointCountText(1), "1 point"],
    ["points 4", pointCountText(4), "4 points"],
    ["new over texts 1", newBoundaryQuestion(1, 5),
      "Finish the open boundary to keep its 1 text label; starting a new one removes it."],
    ["new over texts 2", newBoundaryQuestion(2, 5),
      "Finish the open boundary to keep its 2 text labels; starting a new one removes them."],
    ["new over point 1", newBoundaryQuestion(0, 1),
      "Finish the open boundary to keep its 1 point; starting a new one removes it."],
    ["new over points 4", newBoundaryQuestion(0, 4),
      "Finish the open boundary to keep its 4 points; starting a new one removes them."],
    ["clear 1", clearBoundaryQuestion(1), "Clearing the boundary removes its 1 text label."],
    ["clear 3", clearBoundaryQuestion(3), "Clearing the boundary removes its 3 text labels."],
    ["closed", shapeClosedText(5), " Shape closed — 5 points"],
    ["open 2 points", openBoundaryNote(2),
      "This boundary is open, so the export leaves it out. Edit Shape, add points until it has 3, then Enter or click the first point."],
    ["open 3 points", openBoundaryNote(3),
      "This boundary is open, so the export leaves it out. Edit Shape, then Enter or click the first point."],
    ["drawing, no texts", drawingWithTextsNote(0, 2), null],
    ["drawing, 4 points", drawingWithTextsNote(2, 4), null],
    ["drawing 3 points 1 text", drawingWithTextsNote(1, 3), "Undo stops at 3 points while this boundary has 1 text label."],
    ["drawing 3 points 2 texts", drawingWithTextsNote(2, 3), "Undo stops at 3 points while this boundary has 2 text labels."],
    ["drawing 2 points 1 text", drawingWithTextsNote(1, 2),
      "Add 1 more point, then press Enter or click the first point: its 1 text label shows once the boundary closes."],
    ["drawing 1 point 3 texts", drawingWithTextsNote(3, 1),
      "Add 2 more points, then press Enter or click the first point: its 3 text labels show once the boundary closes."],
    ["text tab, no texts", textTabOpenBoundaryNote(0, 4),
      "This photo's boundary is open. Finish it in Boundary: Edit Shape, then Enter or click the first point."],
    ["text tab, 1 text", textTabOpenBoundaryNote(1, 3),
      "This photo's boundary is open, so its 1 text label is hidden. Finish it in Boundary: Edit Shape, then Enter or click the first point."],
    ["text tab, 2 texts under 3 points", textTabOpenBoundaryNote(2, 2),
      "This photo's boundary is open, so its 2 text labels are hidden. Finish it in Boundary: Edit Shape, add points until it has 3, then Enter or click the first point."],
  ])("%s", (_name, got, want) => {
    expect(got).toBe(want);
  });
});
