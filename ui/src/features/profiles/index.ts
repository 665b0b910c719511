// Profiles: the stored record and its checks, the "Agencies" list, saving,
// applying (with the merge of places), and the Profile tab with its dialogs.
export {
  MAX_PROFILES,
  carriesFont,
  isStoredProfile,
  profileFingerprint,
  withoutShowPin,
  type Profile,
} from "./profileRecord";
export { readProfileOptions, type ProfileBoundaryStyle, type ProfileDistance, type ProfileTextStyle } from "./checks";
export { BUILT_IN_PROFILES } from "./builtIns";
export { capturePlaces, placeKey } from "./places";
export { currentBoundaryStyle, effectiveDistance, type CurrentLook } from "./saving";
export { createProfileApplier, type ApplyPorts, type FolderNow, type ProfileApplier } from "./apply";
export { travelModeOf, type FolderPatch } from "./folderPatch";
export { deleteProfile, loadProfiles, profileListPort, storeProfiles, useProfiles, PROFILES_NOT_SAVED } from "./store";
export { setProfileSession, type ProfileSession, type StarredRow } from "./session";
export { ProfilePresets } from "./ProfileTab";
export { ProfileDialogs } from "./ProfileDialogs";
export { deleteQuestion } from "./tabTexts";
export { starredNote, starredRows } from "./starred";
