// The logo and font libraries as every feature sees them: what is listed,
// the default logo, the previews fetched so far and the logos that cannot be
// read. The library feature fills them; the preview, the export and the
// profiles read them. Opening the library dialogs is one action here, so a
// control of any feature can offer "Manage logos" / "Manage custom fonts".
import { create } from "zustand";
import { setOtherDialog } from "./dialogs";

export interface LogoEntry {
  id: string;
  name: string;
  filename: string;
  /** Seconds since 1970. */
  addedAt: number;
  [k: string]: unknown;
}

export type PreviewTracking = "tighter" | "looser";

export interface ListedFont {
  id: string;
  name: string;
  family: string;
  filename: string;
  /** Seconds since 1970. */
  addedAt: number;
  previewTracking?: PreviewTracking;
  [k: string]: unknown;
}

export interface LogoLibraryState {
  logos: readonly LogoEntry[];
  defaultLogoId: string | null;
  /** Preview data URL per logo id. */
  dataUrls: Readonly<Record<string, string>>;
  /** Decoded size per logo id, from the same preview. */
  sizes: Readonly<Record<string, { width: number; height: number }>>;
  /** Ids whose preview failed or whose export reported the file unreadable. */
  unreadable: Readonly<Record<string, true>>;
  isLoading: boolean;
  /** The first listing has answered. */
  loaded: boolean;
}

export interface FontLibraryState {
  customFonts: readonly ListedFont[];
  /** Data URL per font id. */
  dataUrls: Readonly<Record<string, string>>;
  /** Ids registered as web fonts in this page. */
  registered: Readonly<Record<string, true>>;
  isLoading: boolean;
  loaded: boolean;
}

export const useLogoLibrary = create<LogoLibraryState>(() => ({
  logos: [],
  defaultLogoId: null,
  dataUrls: {},
  sizes: {},
  unreadable: {},
  isLoading: false,
  loaded: false,
}));

export const useFontLibrary = create<FontLibraryState>(() => ({
  customFonts: [],
  dataUrls: {},
  registered: {},
  isLoading: false,
  loaded: false,
}));

export const FONT_LIBRARY_DIALOG = "fontLibrary";
export const LOGO_LIBRARY_DIALOG = "logoLibrary";

/** "Manage custom fonts" / "Manage logos". */
export function openAssetLibrary(kind: "fonts" | "logos") {
  setOtherDialog(kind === "fonts" ? FONT_LIBRARY_DIALOG : LOGO_LIBRARY_DIALOG, true);
}

export function closeAssetLibrary(kind: "fonts" | "logos") {
  setOtherDialog(kind === "fonts" ? FONT_LIBRARY_DIALOG : LOGO_LIBRARY_DIALOG, false);
}

/**
 * A logo the export could not read: its preview is dropped and it counts as
 * unreadable (on the canvas and for later exports) until the list is
 * refreshed after an add.
 */
export function markLogoUnreadable(id: string) {
  useLogoLibrary.setState((s) => {
    const { [id]: _url, ...dataUrls } = s.dataUrls;
    const { [id]: _size, ...sizes } = s.sizes;
    return { dataUrls, sizes, unreadable: { ...s.unreadable, [id]: true } };
  });
}

/** The listed custom font of an id, if any. */
export function listedFont(id: string): ListedFont | undefined {
  return useFontLibrary.getState().customFonts.find((f) => f.id === id);
}

/** What the anchor's logo mode draws: the default logo's preview, the unreadable note, or nothing. */
export type AnchorLogo =
  | { kind: "none" }
  | { kind: "unreadable" }
  | { kind: "ready"; url: string; width: number; height: number };

export function anchorLogoOf(s: LogoLibraryState): AnchorLogo {
  const id = s.defaultLogoId;
  if (id === null) return { kind: "none" };
  if (s.unreadable[id]) return { kind: "unreadable" };
  // A default that is not listed here draws nothing; the missing-assets notice names it.
  if (s.loaded && !s.logos.some((l) => l.id === id)) return { kind: "none" };
  const url = s.dataUrls[id];
  const size = s.sizes[id];
  if (!url || !size || size.width <= 0 || size.height <= 0) return { kind: "none" };
  return { kind: "ready", url, width: size.width, height: size.height };
}

const NONE: AnchorLogo = { kind: "none" };
const UNREADABLE: AnchorLogo = { kind: "unreadable" };
let lastReady: AnchorLogo & { kind: "ready" } = { kind: "ready", url: "", width: 0, height: 0 };

/** The anchor logo, as a stable value for rendering. */
export function useAnchorLogo(): AnchorLogo {
  return useLogoLibrary((s) => {
    const v = anchorLogoOf(s);
    if (v.kind === "none") return NONE;
    if (v.kind === "unreadable") return UNREADABLE;
    if (v.url !== lastReady.url || v.width !== lastReady.width || v.height !== lastReady.height) lastReady = v;
    return lastReady;
  });
}
