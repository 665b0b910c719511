// Canvas tools: zoom, the boundary and text tools, and the label and marker style editors.
export * from "./messages";
export {
  LOGO_DRAG_HINT,
  LOGO_IN_USE,
  MarkerStyleEditor,
  NO_LOGO_OPTION,
  NO_LOGO_SELECTED,
  markerEditorTitle,
} from "./marker/MarkerStyleEditor";
