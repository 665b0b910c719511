// Which web engine's text layout the preview follows. The export host always
// draws the way WebKit lays text out, and our shell is a WebKit view; a
// development run in another browser lays text out like Chromium.

export type TextEngine = "webkit" | "blink";

export interface EngineClues {
  /** The shell's bridge object is present. */
  bridge: boolean;
  platform: string;
  userAgent: string;
}

export function textEngineOf(clues: EngineClues): TextEngine {
  if (clues.bridge) return "webkit";
  return /mac/i.test(clues.platform) || /mac/i.test(clues.userAgent) ? "webkit" : "blink";
}

/** The engine of this page. */
export function currentTextEngine(): TextEngine {
  if (typeof window === "undefined") return "webkit";
  const nav = window.navigator;
  return textEngineOf({
    bridge: "__VELMORANT__" in window,
    platform: nav?.platform ?? "",
    userAgent: nav?.userAgent ?? "",
  });
}
