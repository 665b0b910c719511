// Opening folders: the opening sequencer, the photo chooser, the folder
// navigator and the start-up reopening.
export {
  createFolderFlows,
  type FolderFlows,
  type FolderPorts,
  type FolderSeams,
  type NavigatorPlace,
  type OpenOptions,
} from "./flows";
export { PhotoChooser } from "./PhotoChooser";
export { NavigatorPanel } from "./NavigatorPanel";
