// Label text as a no-wrap span shows it: white-space runs folded to one space,
// leading white space dropped. WebKit keeps a carriage return out of the text
// but lets it end a run (and so keep the space before the next word).
import type { TextEngine } from "./engine";

export function collapseLabelText(text: string, keepTrailingSpace: boolean, engine: TextEngine): string {
  const crIsSpace = engine === "blink";
  let out = "";
  let seen = false;
  let pending = false;
  for (const ch of text) {
    const white = ch === " " || ch === "\t" || ch === "\n" || (ch === "\r" && crIsSpace);
    if (white) {
      pending = seen;
      continue;
    }
    if (pending) out += " ";
    seen = true;
    pending = false;
    if (ch !== "\r") out += ch;
  }
  if (pending && keepTrailingSpace) out += " ";
  return out;
}

export function hasVisibleText(text: string | null | undefined, engine: TextEngine): boolean {
  return typeof text === "string" && collapseLabelText(text, false, engine) !== "";
}

/** A place's shown name: its custom name when that has visible text, else its name. */
export function displayName(place: { name: string; customName?: string | null }, engine: TextEngine): string {
  return hasVisibleText(place.customName, engine) ? (place.customName as string) : place.name;
}
