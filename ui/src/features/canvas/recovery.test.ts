import { beforeEach, describe, expect, it, vi } from "vitest";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { resetToasts, useToasts } from "../../state/toasts";
import { createImageRecovery, EDITED_BASE_FAILED } from "./Canvas";

const url = (p: string) => `asset://localhost/${encodeURIComponent(p)}`;

function ports(preview: string | null = "data:image/jpeg;base64,AAA") {
  return {
    assetUrl: url,
    readImageBase64: vi.fn().mockResolvedValue(preview),
    warmDngCache: vi.fn().mockResolvedValue(null),
    log: vi.fn(),
  };
}

beforeEach(() => {
  resetToasts();
  usePhotos.setState({
    folderLoad: 7,
    photos: [
      { path: "/s/a.jpg", base64: `${url("/s/a.jpg")}?v=7`, exif: undefined },
      { path: "/s/b.dng", base64: "data:old", hires_base64: url("/cache/b.jpg"), exif: undefined },
    ],
  });
  useProject.setState({ edits: { "/s/a.jpg": { editedBase: { action: "sky", cachePath: "/c/e.jpg", active: true } } } });
});

describe("an image that fails to display", () => {
  it("an edited base is switched off, with the message and the log line", async () => {
    const p = ports();
    await createImageRecovery(p)("/s/a.jpg", "asset://x?v=eb", true);
    expect(useProject.getState().edits["/s/a.jpg"]?.editedBase?.active).toBe(false);
    expect(useToasts.getState().shown?.text).toBe(EDITED_BASE_FAILED);
    expect(p.log).toHaveBeenCalledWith("[Edit] edited base failed to render: /s/a.jpg");
  });

  it("a JPEG is read again once per folder, past the web view's cache", async () => {
    const recover = createImageRecovery(ports());
    await recover("/s/a.jpg", "x", false);
    expect(usePhotos.getState().photos[0]!.base64).toBe(`${url("/s/a.jpg")}?v=7&r=1`);
    usePhotos.setState((s) => ({ photos: s.photos.map((p) => (p.path === "/s/a.jpg" ? { ...p, base64: "broken" } : p)) }));
    await recover("/s/a.jpg", "broken", false);
    // No loop on a file that never displays: it is marked, so the canvas says it could not be read.
    expect(usePhotos.getState().photos[0]).toMatchObject({ base64: "broken", unreadable: true });
  });

  it("a DNG whose preview cannot be read again is marked unreadable", async () => {
    await createImageRecovery(ports(null))("/s/b.dng", "x", false);
    expect(usePhotos.getState().photos[1]).toMatchObject({ base64: null, unreadable: true });
  });

  it("a DNG drops both images, reads its preview again and asks for the full-size copy", async () => {
    const p = ports("data:image/jpeg;base64,NEW");
    await createImageRecovery(p)("/s/b.dng", "x", false);
    expect(usePhotos.getState().photos[1]).toMatchObject({ base64: "data:image/jpeg;base64,NEW", hires_base64: null });
    expect(p.readImageBase64).toHaveBeenCalledWith("/s/b.dng");
    expect(p.warmDngCache).toHaveBeenCalledWith(["/s/b.dng"]);
  });

  it("an answer for a folder no longer open changes nothing", async () => {
    let release: (v: string) => void = () => undefined;
    const p = { ...ports(), readImageBase64: vi.fn(() => new Promise<string>((r) => (release = r))) };
    const pending = createImageRecovery(p)("/s/b.dng", "x", false);
    usePhotos.setState({ folderLoad: 8, photos: [{ path: "/s/b.dng", base64: "data:other", exif: undefined }] });
    release("data:late");
    await pending;
    expect(usePhotos.getState().photos[0]!.base64).toBe("data:other");
  });
});
