// Crop mode's keys, as registry entries: R starts crop mode from any tab (on
// the Edit image tab) and applies it when on; Enter applies; Escape cancels.
// Each claims its key only while crop mode is on (R also to start it), so
// the other owners of Enter and Escape keep theirs; a focused button keeps
// Enter and Escape for itself.
import type { ActionRegistry } from "../../actions/registry";
import { useCropMode } from "../../state/cropMode";
import { useProject } from "../../state/project";
import { switchTab } from "../tool-panel";
import { applyCropMode, canEnterCrop, cancelCropMode, enterCropMode } from "./cropSession";

export const CROP_ACTION_IDS = { toggle: "crop.toggle", apply: "crop.apply", cancel: "crop.cancel" } as const;

const NOT_CROPPING = "Not in crop mode";
const cropping = () => useCropMode.getState().path !== null;
const buttonFocused = () => document.activeElement instanceof HTMLButtonElement;

export function registerCropActions(registry: ActionRegistry): () => void {
  return registry.register(
    {
      id: CROP_ACTION_IDS.toggle,
      label: "Crop / Rotate",
      keys: [{ code: "KeyR" }],
      disabledReason: () => (cropping() || canEnterCrop(useProject.getState().shown) ? null : "The photo is not ready to crop"),
      run: () => {
        if (cropping()) return void applyCropMode();
        const path = useProject.getState().shown;
        if (path === null) return false;
        switchTab("edit");
        return enterCropMode(path);
      },
    },
    {
      id: CROP_ACTION_IDS.apply,
      label: "Apply crop",
      keys: [{ code: "Enter" }, { code: "NumpadEnter" }],
      disabledReason: () => (cropping() ? null : NOT_CROPPING),
      run: () => {
        if (buttonFocused()) return false;
        applyCropMode();
      },
    },
    {
      id: CROP_ACTION_IDS.cancel,
      label: "Cancel crop",
      keys: [{ code: "Escape" }],
      disabledReason: () => (cropping() ? null : NOT_CROPPING),
      run: () => {
        if (buttonFocused()) return false;
        cancelCropMode();
      },
    },
  );
}
