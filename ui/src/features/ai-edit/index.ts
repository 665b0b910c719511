// AI edits: the four one-click transforms for a photo or a batch of photos.
export { AiTab } from "./AiTab";
export { AiBatchBar } from "./AiBatchBar";
export { disarm as disarmBatch, sameSelection } from "./batchArming";
export { PendingResults } from "./pending";
export { resultUrlAllowed } from "./resultUrl";
export { createEditRunner, type EditPorts, type EditRunner } from "./runner";
export { editRunner, setEditRunner } from "./session";
export { sayInAiTab } from "./tabMessage";
export { editKey, resultStem, TRANSFORMS } from "./records";
