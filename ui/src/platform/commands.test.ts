// @vitest-environment node
// The command wrappers: the argument keys each command gets and the
// fallbacks that are part of the callers' contract.
import { describe, expect, it } from "vitest";
import { commands, INTERFACE_COMMANDS, type Invoke } from "./commands";

function recorder(answer: (cmd: string) => Promise<unknown>) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke: Invoke = <T,>(cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    return answer(cmd) as Promise<T>;
  };
  return { calls, c: commands(invoke) };
}

describe("native command client", () => {
  it("sends the documented argument keys", async () => {
    const { calls, c } = recorder(async () => null);
    await c.scanSidecars("/f");
    await c.scanSidecars("/f", ["/f/a.jpg"]);
    await c.saveSidecar("/f/a.jpg", "{}");
    await c.buildEditProxy("/f/a.jpg");
    await c.compositeEdit({ original_path: "/f/a.jpg", action: "sky", edit_jpeg_base64: "AA==" });
    await c.savePaidEdit("a", "sky", "AA==");
    await c.renameFont("custom:0123456789abcdef", "Mine");
    await c.exportLibrary("{}", null, ["f"], "lib.zip");
    await c.importLibraryAssets("/z.zip", true, false);
    await c.listDirectories("/home");
    await c.georefToken();
    expect(calls).toEqual([
      ["scan_sidecars", { folderPath: "/f" }],
      ["scan_sidecars", { folderPath: "/f", photos: ["/f/a.jpg"] }],
      ["save_sidecar", { imagePath: "/f/a.jpg", data: "{}" }],
      ["build_edit_proxy", { params: { image_path: "/f/a.jpg", max_dim: 2048 } }],
      ["composite_edit", { params: { original_path: "/f/a.jpg", action: "sky", edit_jpeg_base64: "AA==", direct: true } }],
      ["save_paid_edit", { stem: "a", action: "sky", jpegBase64: "AA==" }],
      ["rename_font", { id: "custom:0123456789abcdef", newName: "Mine" }],
      ["export_library", { libraryJson: "{}", onlyLogoIds: null, onlyFontIds: ["f"], fileName: "lib.zip" }],
      ["import_library_assets", { zipPath: "/z.zip", importLogos: true, importFonts: false }],
      ["list_directories", { parentPath: "/home" }],
      ["georef_token", undefined],
    ]);
  });

  it("applies the contract's fallbacks on rejection and passes other rejections through", async () => {
    const { c } = recorder(() => Promise.reject("Permission denied (os error 13)"));
    expect(await c.realPath("/a/b")).toBe("/a/b");
    expect(await c.pathExists("/a")).toBe(false);
    expect(await c.pathIsDir("/a")).toBe(false);
    expect(await c.loadSidecar("/a.jpg")).toBeNull();
    expect(await c.scanSidecarsOrEmpty("/a")).toEqual([]);
    expect(await c.listLogos()).toEqual([]);
    expect(await c.listFonts()).toEqual([]);
    expect(await c.pickAndAddLogo()).toBeNull();
    expect(await c.renameLogo("x", "y")).toBeNull();
    expect(await c.paidEditPath("a", "sky")).toBeNull();
    const logged: unknown[] = [];
    expect(await c.warmDngCache(["/a.dng"], (...a) => logged.push(...a))).toBeNull();
    expect(logged).toEqual(["[DNG] warm-up failed:", "Permission denied (os error 13)"]);
    await expect(c.scanSidecars("/a")).rejects.toBe("Permission denied (os error 13)");
    // An unreadable sidecar is not "no sidecar" where it could be overwritten.
    await expect(c.loadSidecarOrFail("/a.jpg")).rejects.toBe("Permission denied (os error 13)");
    await expect(c.listImages("/a")).rejects.toBe("Permission denied (os error 13)");
    await expect(c.georefToken()).rejects.toBe("Permission denied (os error 13)");
    // The library stores log and show these, so their forms reject.
    for (const call of [c.listLogosOrFail(), c.listFontsOrFail(), c.pickAndAddLogoOrFail(), c.pickAndAddFontOrFail(),
      c.renameLogoOrFail("x", "y"), c.renameFontOrFail("x", "y")])
      await expect(call).rejects.toBe("Permission denied (os error 13)");
  });

  it("covers the 46 commands the interface calls", () => {
    expect(new Set(INTERFACE_COMMANDS).size).toBe(46);
    expect(INTERFACE_COMMANDS).not.toContain("add_logo");
    expect(INTERFACE_COMMANDS).not.toContain("get_file_fingerprint");
  });
});
