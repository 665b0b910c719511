// The words of the folder question.
import type { AddressSource, FolderAddressAnswer } from "./request";

export const QUESTION_TITLE_SKIP = "Skip: measure from the shoot itself";
export const UNCHECKED_NOTE = "The address found for this folder could not be checked.";
export const FIELD_PROMPT = "Where was this shoot? Type the photographed address, or skip to measure from the shoot itself.";
export const FIELD_PLACEHOLDER = "Search the photographed address...";
export const LISTING_FAILED_TOAST =
  "This folder's saved edits could not be listed, so its address was not asked for. Open the folder again to be asked.";

type Found = Extract<FolderAddressAnswer, { ok: true }>;

export function questionText(a: Found): string {
  const at = `Was this shoot at ${a.address.formatted}?`;
  return a.match === "building" ? `Google has no record of unit ${a.unit} here. ${at}` : at;
}

export function sourceSentence(source: AddressSource | undefined): string {
  if (!source || source.kind === "folder") return "Found in this folder's name.";
  if (source.kind === "parent") return "Found in the name of the folder above this one.";
  const { photos: k, of: n } = source;
  if (n === 1) return "Found in the photo's name.";
  if (k === n) return `Found in the names of all ${n} photos.`;
  if (k === 1) return `Found in the name of 1 of the ${n} photos.`;
  return `Found in the names of ${k} of the ${n} photos.`;
}
