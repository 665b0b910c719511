// Settings: the dialog, the mode switch and this device's store of a local
// session's preferences.
export { localPreferences } from "./localPreferences";
export { SettingsDialog, LOCAL_LINE, SYNCED_LINE, type SettingsPorts } from "./SettingsDialog";
export { switchFlightDataMode, MODE_BUSY, MODE_CONFIRM, MODE_SAVE_FAILED, MODE_STORE_FAILED, MODE_TITLE } from "./modeSwitch";
