// The log lines' and notices' wording that more than one step shares.
import { nameList } from "../../../state/sidecarFolder";

export const listingWarning = (folderName: string) =>
  `The saved edits of "${folderName}" could not be listed, so the last change to its POIs or profile settings reached only the photos read in this session, not the photos left out when it was opened.`;

export const lostChangesWarning = (names: readonly string[], folderName: string) =>
  names.length === 1
    ? `${names[0]} in "${folderName}" was changed before its saved edits were read, and the folder closed first: that change was not kept.`
    : `${nameList(names)} in "${folderName}" were changed before their saved edits were read, and the folder closed first: those changes were not kept.`;

export const changedBeforeRead = (names: readonly string[]) =>
  names.length === 1
    ? `${names[0]} was changed before its saved edits were read. Its saved edits are shown; that change was not kept.`
    : `${nameList(names)} were changed before their saved edits were read. Their saved edits are shown; those changes were not kept.`;

export function unreadableNotice(names: readonly string[], changed: readonly string[], reasons: readonly string[] = []): string {
  let text =
    names.length === 1
      ? `${names[0]} has saved edits that could not be read. They are not shown and were left as they are; editing this photo will replace them.`
      : `${nameList(names)} have saved edits that could not be read. They are not shown and were left as they are; editing one of these photos will replace its saved edits.`;
  for (const r of reasons) text += ` ${r}`;
  if (changed.length === 1) text += ` The change made to ${changed[0]} while the folder opened was not kept.`;
  else if (changed.length > 1) text += ` The changes made to ${nameList(changed)} while the folder opened were not kept.`;
  return text;
}

export const tooManyPoisNotice = (names: readonly string[], max: number) =>
  `${names.length === 1 ? `${names[0]} lists` : `${nameList(names)} list`} more than ${max.toLocaleString("en-US")} POIs, more than Velmorant can show in one photo. ${names.length === 1 ? "Its saved edits are" : "Their saved edits are"} not shown and were left as they are; editing ${names.length === 1 ? "this photo" : "one of these photos"} will replace them.`;

export const newerSettingsNotice = (items: readonly string[]) =>
  `Some photos have settings from a newer Velmorant (${items.join(", ")}). This version does not draw them and keeps them in the files.`;

export const COLOUR_REPAIRED_NOTICE = "A label color in this file could not be read, so it now uses the default color.";
export const STYLE_REPLACED_NOTICE = "The style chosen while this folder was opening was replaced by its saved style.";

export const DISK_FULL = "the disk is full.";
export const FOLDER_READ_ONLY = "the folder is read-only.";
export const FOLDER_GONE = "the folder is gone.";
export const TOO_LARGE = "a photo's edits would make its saved edits larger than 64 MiB, the most a sidecar may hold.";

export const unsavedLostWarning = (names: readonly string[], folderName: string) =>
  names.length === 1
    ? `${names[0]} in "${folderName}" could not be saved before another folder opened: its changes were not kept.`
    : `${nameList(names)} in "${folderName}" could not be saved before another folder opened: their changes were not kept.`;
