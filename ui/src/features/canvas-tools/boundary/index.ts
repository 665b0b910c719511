// The boundary tool: the Boundary tab, drawing and editing on the canvas, the grid.
export { installBoundaryTool, BOUNDARY_ACTIONS } from "./install";
export type { BoundaryPorts } from "./tool";
export { DEFAULT_BOUNDARY_STYLE, layStyle, styleOf, type BoundaryLookStyle, type LooseStyle } from "./record";
