// Canvas tools: zoom, the boundary and text tools, and the label and marker style editors.
export * from "./messages";
export * from "./boundary";
