// The composition root: the gate, the screens, the main window's frame and
// the seams later features plug into.
export { Root } from "./Root";
export { seams, type AppSeams } from "./seams";
