// The Profile tab's body until the profiles feature builds the tab: the
// style editors it will hold.
import { MarkerStyleEditor } from "../canvas-tools";
import { registerTabBody } from "../tool-panel";

export function ProfileTabBody() {
  return (
    <div className="profile-tab" data-testid="profile-tab">
      <MarkerStyleEditor />
    </div>
  );
}

export function startProfileTab(): () => void {
  return registerTabBody("profile", ProfileTabBody);
}
