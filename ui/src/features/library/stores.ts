// The operations of the logo and font libraries over their shared state:
// listing, adding, renaming and deleting through the native commands,
// previews of logos, the default logo, and custom fonts registered as web
// fonts so labels and texts can draw in them. Failures are logged and fall
// back (empty lists, null picks and renames, unreadable previews); only a
// failed logo add is shown, by the dialog.
import { customFontFamily } from "../../domain/customFonts";
import { KEYS, writeSetting, type KeyValueStorage } from "../../domain/settings";
import type { Commands, NativeRecord } from "../../platform/commands";
import { markLogoUnreadable, useFontLibrary, useLogoLibrary, type ListedFont, type LogoEntry } from "../../state/libraries";

type Log = (...a: unknown[]) => void;

export type LibraryCommands = Pick<
  Commands,
  | "listLogosOrFail"
  | "listFontsOrFail"
  | "pickAndAddLogoOrFail"
  | "pickAndAddFontOrFail"
  | "deleteLogo"
  | "deleteFont"
  | "renameLogoOrFail"
  | "renameFontOrFail"
  | "getLogoPreview"
  | "getFontDataUrl"
>;

/** Makes a family known to the page; rejects when the web view refuses the font. */
export type RegisterFont = (family: string, dataUrl: string) => Promise<void>;

export interface LibraryDeps {
  commands: LibraryCommands;
  storage: KeyValueStorage | null;
  log: Log;
  registerFont: RegisterFont;
  /** Text widths measured before a font arrived are stale. */
  fontsChanged(): void;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function without<T>(rec: Readonly<Record<string, T>>, id: string): Record<string, T> {
  const { [id]: _drop, ...rest } = rec;
  return rest;
}

function isLogoEntry(v: NativeRecord): v is LogoEntry {
  return typeof v.id === "string";
}

function isListedFont(v: NativeRecord): v is ListedFont {
  return typeof v.id === "string" && typeof v.family === "string";
}

export function createLogoLibrary(deps: LibraryDeps) {
  const { commands: c, log } = deps;
  const set = useLogoLibrary.setState;
  const get = useLogoLibrary.getState;
  const inFlight = new Map<string, Promise<string | null>>();

  const forgetPreview = (id: string) => {
    inFlight.delete(id);
    set((s) => ({ dataUrls: without(s.dataUrls, id), sizes: without(s.sizes, id) }));
  };

  const refresh = async () => {
    set({ isLoading: true });
    const logos = await c.listLogosOrFail().then(
      (list) => (Array.isArray(list) ? list.filter(isLogoEntry) : []),
      (e: unknown) => (log("Failed to list logos:", e), [] as LogoEntry[]),
    );
    set({ logos, isLoading: false, loaded: true });
  };

  const setDefaultLogoId = (id: string | null) => {
    set({ defaultLogoId: id });
    writeSetting(deps.storage, KEYS.defaultLogoId, id);
  };

  const getDataUrl = (id: string): Promise<string | null> => {
    const s = get();
    if (s.dataUrls[id] !== undefined) return Promise.resolve(s.dataUrls[id]);
    if (s.unreadable[id]) return Promise.resolve(null);
    const pending = inFlight.get(id);
    if (pending) return pending;
    const p = c.getLogoPreview(id).then(
      (r) => {
        if (inFlight.get(id) !== p) return null;
        inFlight.delete(id);
        const url = typeof r.data_url === "string" ? r.data_url : null;
        const width = Number(r.width);
        const height = Number(r.height);
        if (url === null) throw new Error("no preview");
        set((st) => ({ dataUrls: { ...st.dataUrls, [id]: url }, sizes: { ...st.sizes, [id]: { width, height } } }));
        return url;
      },
    ).catch((e: unknown) => {
      if (inFlight.get(id) === p) inFlight.delete(id);
      log("Failed to fetch logo data URL:", e);
      markUnreadable(id);
      return null;
    });
    inFlight.set(id, p);
    return p;
  };

  const markUnreadable = (id: string) => {
    inFlight.delete(id);
    markLogoUnreadable(id);
  };

  return {
    refresh,
    /** The picker, then the list again; a failure comes back as the text to show. */
    async addLogo(): Promise<{ entry: LogoEntry | null; error: string | null }> {
      try {
        const entry = await c.pickAndAddLogoOrFail();
        if (!entry || !isLogoEntry(entry)) return { entry: null, error: null };
        forgetPreview(entry.id);
        // A refreshed list gives every logo another chance to be read.
        set({ unreadable: {} });
        await refresh();
        return { entry, error: null };
      } catch (e) {
        log("Failed to add logo:", e);
        return { entry: null, error: errorText(e) };
      }
    },
    async deleteLogo(id: string) {
      try {
        await c.deleteLogo(id);
        if (get().defaultLogoId === id) setDefaultLogoId(null);
        forgetPreview(id);
        await refresh();
      } catch (e) {
        log("Failed to delete logo:", e);
      }
    },
    async renameLogo(id: string, newName: string): Promise<LogoEntry | null> {
      try {
        const entry = await c.renameLogoOrFail(id, newName);
        await refresh();
        return entry && isLogoEntry(entry) ? entry : null;
      } catch (e) {
        log("Failed to rename logo:", e);
        return null;
      }
    },
    setDefaultLogoId,
    getDataUrl,
    markUnreadable,
  };
}

export function createFontLibrary(deps: LibraryDeps) {
  const { commands: c, log } = deps;
  const set = useFontLibrary.setState;
  const get = useFontLibrary.getState;
  let registering: Promise<void> = Promise.resolve();

  const registerOne = async (font: ListedFont) => {
    if (get().registered[font.id]) return;
    let url: string | undefined = get().dataUrls[font.id];
    if (url === undefined) {
      try {
        url = await c.getFontDataUrl(font.id);
      } catch (e) {
        log(`Failed to fetch data URL for font ${font.id}:`, e);
        return;
      }
      set((s) => ({ dataUrls: { ...s.dataUrls, [font.id]: url! } }));
    }
    const family = customFontFamily(font.id);
    try {
      await deps.registerFont(family, url);
      // A delete while the face loaded drops the mark again.
      if (!get().customFonts.some((f) => f.id === font.id)) return;
      set((s) => ({ registered: { ...s.registered, [font.id]: true } }));
      deps.fontsChanged();
    } catch (e) {
      log(`Failed to register custom font ${family}:`, e);
    }
  };

  /** Registers every listed font not yet known to the page; one pass at a time. */
  const registerAll = () => {
    registering = registering.then(async () => {
      await Promise.all(get().customFonts.map(registerOne));
    });
    return registering;
  };

  const refresh = async () => {
    set({ isLoading: true });
    const customFonts = await c.listFontsOrFail().then(
      (list) => (Array.isArray(list) ? list.filter(isListedFont) : []),
      (e: unknown) => (log("Failed to list fonts:", e), [] as ListedFont[]),
    );
    set({ customFonts, isLoading: false, loaded: true });
    await registerAll();
  };

  return {
    refresh,
    registerAll,
    async addFont(): Promise<ListedFont | null> {
      try {
        const entry = await c.pickAndAddFontOrFail();
        await refresh();
        return entry && isListedFont(entry) ? entry : null;
      } catch (e) {
        log("Failed to add font:", e);
        return null;
      }
    },
    async deleteFont(id: string) {
      try {
        await c.deleteFont(id);
        set((s) => ({ dataUrls: without(s.dataUrls, id), registered: without(s.registered, id) }));
        await refresh();
      } catch (e) {
        log("Failed to delete font:", e);
      }
    },
    async renameFont(id: string, newName: string): Promise<ListedFont | null> {
      try {
        const entry = await c.renameFontOrFail(id, newName);
        await refresh();
        return entry && isListedFont(entry) ? entry : null;
      } catch (e) {
        log("Failed to rename font:", e);
        return null;
      }
    },
  };
}

export type LogoLibrary = ReturnType<typeof createLogoLibrary>;
export type FontLibrary = ReturnType<typeof createFontLibrary>;

/**
 * The page's registration: a web font over the whole weight range, or, when
 * the web view refuses the range, without one.
 */
export function documentFontRegistrar(doc: Document): RegisterFont {
  return async (family, dataUrl) => {
    const source = `url(${dataUrl})`;
    let face: FontFace;
    try {
      face = new FontFace(family, source, { weight: "100 900" });
      await face.load();
    } catch {
      face = new FontFace(family, source);
      await face.load();
    }
    doc.fonts.add(face);
  };
}
