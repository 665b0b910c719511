// Profiles: the stored record, its fingerprint and the "carries its font" rule.
export {
  MAX_PROFILES,
  carriesFont,
  isStoredProfile,
  profileFingerprint,
  withoutShowPin,
  type Profile,
} from "./profileRecord";
