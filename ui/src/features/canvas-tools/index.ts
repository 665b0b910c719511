// Canvas tools: zoom, the boundary and text tools, and the label and marker style editors.
export * from "./messages";
export * from "./boundary";
export { FontPicker, fontDisplayName, type PickedFont } from "./FontPicker";
export { LabelStyleEditor, setLabelStyle } from "./labelStyle/LabelStyleEditor";
export { newTextStyle } from "./text/textRules";
export { TextOverlay } from "./text/TextOverlay";
export { TextTab } from "./text/TextTab";
export { installTextTool, type TextToolPorts } from "./text/textEdits";
export {
  LOGO_DRAG_HINT,
  LOGO_IN_USE,
  MarkerStyleEditor,
  NO_LOGO_OPTION,
  NO_LOGO_SELECTED,
  markerEditorTitle,
} from "./marker/MarkerStyleEditor";
