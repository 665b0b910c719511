// The Boundary tab's fixed texts (the counted ones are in ../messages).

export const START_DRAWING = "Start Drawing";
export const DRAWING = "Drawing... Click on image";
export const UNDO = "Undo";
export const UNDO_HINT = "Undo last point (Ctrl+Z)";
export const EDIT_SHAPE = "Edit Shape";
export const CLEAR = "Clear";
export const EDIT_POINTS = "Edit shape (E)";
export const EDIT_POINTS_HINT = "Toggle point editing (E)";
export const EDITING_POINTS = "Editing points — press E or Esc to finish";
export const EDITING_POINTS_EXPLAINED =
  "Drag a point to move it. Double-click a point to switch between sharp corner (square) and smooth curve (round) — neighbouring smooth points blend into one continuous curve.";
export const CURVED_SIDES = "This boundary has curved sides from a newer Velmorant; this version draws and exports them straight.";

export const SHOW_GRID = "Show grid";
export const GRID_NOTE = "Preview only, never exported.";

export const HELP_TITLE = "How boundaries work";
export const HELP_ITEMS = [
  "Start Drawing, then click the photo to place points along the property line. Press Enter — or click the first point — to close the shape. Ctrl+Z undoes the last point while drawing; a boundary with text labels keeps at least 3 points.",
  "Press E to fine-tune the closed shape: drag any point to move it. Edit Shape re-opens the ring to add more points; Clear starts over.",
  "While in E mode, double-click a point to make it smooth — a run of smooth points draws as one continuous curve, ideal for a curved road frontage or kerb. Double-click again for a sharp corner.",
  "Style the line, inside fill and outside dim below — the outside can also be blurred or turned black and white.",
  "Add text labels from the Text tool; drag them anywhere on the photo.",
] as const;
