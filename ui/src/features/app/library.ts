// Wires the logo and font libraries into the frame: the account menu's
// "Export library…" / "Import library…", message boxes for the bundle
// alerts, custom fonts registered in this page (emptying the measuring
// cache), and the test probe that opens the library dialogs.
import { documentFontRegistrar, exportLibrary, importLibrary, installLibrary, libraryOps } from "../library";
import { replaceUserPresets, userPresetItems } from "../export";
import { fontsChanged } from "../preview";
import { message } from "../../shell";
import { markLogoUnreadable, openAssetLibrary, useFontLibrary, useLogoLibrary } from "../../state/libraries";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";

export function startLibrary(ctx: AppContext): () => void {
  const stop = installLibrary({
    commands: ctx.commands,
    storage: ctx.storage,
    log: (...a) => console.error(...a),
    alert: (text) => message(text, { kind: "info" }),
    registerFont: documentFontRegistrar(document),
    fontsChanged,
    now: () => Date.now(),
    random: () => Math.random(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    replaceExportPresets: replaceUserPresets,
    readExportPresets: userPresetItems,
  });
  seams.library = { exportLibrary, importLibrary: () => void importLibrary() };
  if (ctx.testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks)
      hooks.library = Object.freeze({
        open: (kind: "fonts" | "logos") => openAssetLibrary(kind),
        logos: () => useLogoLibrary.getState(),
        setDefaultLogo: (id: string | null) => libraryOps()?.logos.setDefaultLogoId(id),
        markLogoUnreadable: (id: string) => markLogoUnreadable(id),
        fonts: () => useFontLibrary.getState(),
        /** Exports one stored profile as its own bundle, as the profile's update dialog will. */
        exportProfile: (id: string) => {
          const list = JSON.parse(ctx.storage?.getItem("velmorant_custom_presets") ?? "[]") as { id: string }[];
          const p = list.find((x) => x.id === id);
          return p ? libraryOps()?.bundles.exportProfileBundle(p as never) : undefined;
        },
      });
  }
  return () => {
    stop();
    delete seams.library;
  };
}
