// The Profile tab's body until profiles have their own tab: the label style
// editor.
import { LabelStyleEditor } from "../canvas-tools";
import { registerTabBody } from "../tool-panel";

export function ProfileTabBody() {
  return (
    <div className="profile-tab" data-testid="profile-tab">
      <LabelStyleEditor />
    </div>
  );
}

export function startProfileTab(): () => void {
  return registerTabBody("profile", ProfileTabBody);
}
