// The tool panel: tabs and their rail, photo notices, Info and Reset Image Edits.
export { ToolPanel } from "./ToolPanel";
export { registerToolPanelActions, switchTab, tabActionId } from "./actions";
export {
  registerNoticeProvider, registerTabBody, registerTabReason, registerTabTop, setCameraDescriber, photoNotices,
  type NoticeProvider, type PhotoNotice, type NoticeContext, type TabBodyProps,
} from "./seams";
export { FAILED_TO_READ, infoRows, headingInUse } from "./info";
export { confirmAndReset, onReset, resetPhotoEdits, RESET_QUESTION, RESET_TITLE, type ResetPorts } from "./resetPhotoEdits";
