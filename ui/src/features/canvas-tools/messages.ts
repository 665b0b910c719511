// The boundary and text tools' counted messages: every singular and plural
// form in one place, so the Boundary and Text tabs and the confirmations
// word a count the same way.

const labels = (n: number) => (n === 1 ? "1 text label" : `${n} text labels`);
const points = (n: number) => (n === 1 ? "1 point" : `${n} points`);

/** The point count while drawing. */
export const pointCountText = (n: number) => points(n);

export const ENTER_TO_CLOSE = "Enter to close";

export const NEW_BOUNDARY_TITLE = "Start a new boundary";
export const NEW_BOUNDARY_CONFIRM = "Start a new boundary";
export const CLEAR_BOUNDARY_TITLE = "Clear the boundary";
export const CLEAR_BOUNDARY_CONFIRM = "Clear";
export const CANCEL = "Cancel";

/** Asked before a new drawing replaces an open boundary that has points. */
export function newBoundaryQuestion(textCount: number, pointCount: number): string {
  if (textCount > 0) {
    return `Finish the open boundary to keep its ${labels(textCount)}; starting a new one removes ${textCount === 1 ? "it" : "them"}.`;
  }
  return `Finish the open boundary to keep its ${points(pointCount)}; starting a new one removes ${pointCount === 1 ? "it" : "them"}.`;
}

/** Asked before "Clear" removes a boundary that has texts. */
export const clearBoundaryQuestion = (textCount: number) => `Clearing the boundary removes its ${labels(textCount)}.`;

/** The closed boundary's summary (the leading space follows the tick mark). */
export const shapeClosedText = (pointCount: number) => ` Shape closed — ${pointCount} points`;

const FINISH_WITH_POINTS = "Edit Shape, then Enter or click the first point.";
const FINISH_ADDING_POINTS = "Edit Shape, add points until it has 3, then Enter or click the first point.";
const finish = (pointCount: number) => (pointCount < 3 ? FINISH_ADDING_POINTS : FINISH_WITH_POINTS);

/** Under the Boundary controls while the boundary is open (and not being drawn). */
export const openBoundaryNote = (pointCount: number) =>
  `This boundary is open, so the export leaves it out. ${finish(pointCount)}`;

/** While drawing a boundary that carries texts; null without texts or from 4 points on. */
export function drawingWithTextsNote(textCount: number, pointCount: number): string | null {
  if (textCount <= 0 || pointCount > 3) return null;
  if (pointCount === 3) return `Undo stops at 3 points while this boundary has ${labels(textCount)}.`;
  const missing = 3 - pointCount;
  const add = missing === 1 ? "Add 1 more point" : `Add ${missing} more points`;
  const show = textCount === 1 ? "its 1 text label shows" : `its ${textCount} text labels show`;
  return `${add}, then press Enter or click the first point: ${show} once the boundary closes.`;
}

/** The Text tab's note for a photo whose boundary is open. */
export function textTabOpenBoundaryNote(textCount: number, pointCount: number): string {
  const first =
    textCount <= 0
      ? "This photo's boundary is open."
      : textCount === 1
        ? "This photo's boundary is open, so its 1 text label is hidden."
        : `This photo's boundary is open, so its ${textCount} text labels are hidden.`;
  return `${first} Finish it in Boundary: ${finish(pointCount)}`;
}
