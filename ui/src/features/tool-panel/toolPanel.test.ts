import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ExifData } from "../../domain/exif";
import { useProject } from "../../state/project";
import { cameraText, FAILED_TO_READ, headingInUse, infoRows, NA, wrapDegrees } from "./info";
import { confirmAndReset, onReset, RESET_QUESTION, RESET_TITLE } from "./resetPhotoEdits";

const exif = (o: Partial<ExifData>) => ({ camera_model: "FC3582", image_width: 4032, image_height: 3024, ...o }) as ExifData;

describe("Info rows", () => {
  it("formats every row in order, with N/A for what is missing", () => {
    const rows = infoRows(
      "/shoot/DJI_0042.JPG",
      exif({ lat: -33.8675123456, lon: 151.2070009, altitude_relative: 87.25, gimbal_yaw: -12.345, flight_yaw: null, gimbal_pitch: -90 }),
      undefined,
      true,
      () => null,
    );
    expect(rows).toEqual([
      { label: "File name", value: "DJI_0042.JPG" },
      { label: "Camera", value: "FC3582" },
      { label: "Dimensions", value: "4032 × 3024" },
      { label: "Latitude", value: "-33.867512" },
      { label: "Longitude", value: "151.207001" },
      { label: "Alt (rel)", value: "87.3m" },
      { label: "Gimbal Yaw", value: "-12.3°" },
      { label: "Flight Yaw", value: NA },
      { label: "Gimbal Pitch", value: "-90.0°" },
    ]);
    // No metadata at all: only the file name is known.
    expect(infoRows("/a/b.png", null, undefined, true, () => null).filter((r) => r.value !== NA)).toEqual([
      { label: "File name", value: "b.png" },
    ]);
  });

  it.each([
    ["a resized copy that kept its EXIF", { picture_width: 1500, picture_height: 844 }, "1500 × 844"],
    ["a DNG's default crop", { image_width: 3516, image_height: 2328, picture_width: 3456, picture_height: 2304 }, "3456 × 2304"],
    ["the same size: no row", { picture_width: 4032, picture_height: 3024 }, null],
    ["no picture size known: no row", { picture_width: null, picture_height: null }, null],
  ] as const)("shows the picture's size below the declared one only where they differ: %s", (_, o, want) => {
    const rows = infoRows("/a.jpg", exif(o), undefined, true, () => null);
    const at = rows.findIndex((r) => r.label === "Dimensions");
    expect(rows.find((r) => r.label === "Picture size")?.value ?? null).toBe(want);
    if (want) expect(rows[at + 1]).toEqual({ label: "Picture size", value: want });
  });

  it("names the camera from the database when it knows the model, and adds Crop when the photo has one", () => {
    const rows = infoRows("/a.jpg", exif({ has_crop: true }), undefined, true, (e) => `Mini 4 Pro (${e.camera_model})`);
    expect(rows[1]).toEqual({ label: "Camera", value: "Mini 4 Pro (FC3582)" });
    expect(rows.at(-1)).toEqual({ label: "Crop", value: "Yes" });
  });

  it.each([
    ["flight data, EXIF calibration", true, "exif", 170, 20, 5, -175],
    ["flight data, dragged place", true, "poi", -170, -20, 0, 170],
    ["flight data, georeferenced: not shown", true, "georef", 10, 0, 0, null],
    ["calibration mode: not shown", false, "exif", 10, 0, 0, null],
  ] as const)("Heading in use: %s", (_, flightData, source, yaw, offset, fine, want) => {
    const s = { calibration: { yawOffset: offset, pitchOffset: 0 }, calibrationSource: source, yawFineTune: fine };
    expect(headingInUse(exif({ gimbal_yaw: yaw }), s, flightData)).toBe(want);
  });

  it("wraps headings into -180..180", () => {
    expect([190, -190, 180, -180, 540, 0].map(wrapDegrees)).toEqual([-170, 170, 180, 180, 180, 0]);
  });

  it("says the metadata could not be read only for a photo that shows without EXIF", () => {
    const photo = (o: object) => ({ path: "/a.png", base64: "asset://x", exif: null, ...o });
    const ctx = (p: object) => ({ photo: photo(p) as never, edits: undefined, flightData: true });
    expect(FAILED_TO_READ.notices(ctx({})).map((n) => n.title)).toEqual(["Failed to Read Metadata"]);
    expect(FAILED_TO_READ.notices(ctx({ exif: undefined }))).toEqual([]); // not read yet
    expect(FAILED_TO_READ.notices(ctx({ base64: null }))).toEqual([]); // nothing shows
  });
});

describe("Reset Image Edits", () => {
  beforeEach(() => {
    useProject.setState({
      edits: {
        "/s/a.jpg": { anchor: { pixelX: 1, pixelY: 2, lat: 0, lon: 0, name: "x", address: "" }, rating: 4 },
        "/s/b.jpg": { rating: 2 },
      },
    });
  });

  it("asks with the warning's title and three paragraphs; a cancel changes nothing", async () => {
    const confirm = vi.fn().mockResolvedValue(false);
    const deleteSidecar = vi.fn();
    expect(await confirmAndReset("/s/a.jpg", { confirm, deleteSidecar, log: vi.fn() })).toBe(false);
    expect(confirm).toHaveBeenCalledWith(RESET_QUESTION, { title: RESET_TITLE, kind: "warning" });
    expect(RESET_QUESTION.split("\n\n")).toHaveLength(3);
    expect(deleteSidecar).not.toHaveBeenCalled();
    expect(useProject.getState().edits["/s/a.jpg"]?.anchor).toBeDefined();
  });

  it("empties only that photo's state, deletes its sidecar and logs it; a failed delete is logged", async () => {
    const log = vi.fn();
    const hook = vi.fn();
    const off = onReset(hook);
    const deleteSidecar = vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce("Permission denied (os error 13)");
    await confirmAndReset("/s/a.jpg", { confirm: async () => true, deleteSidecar, log });
    expect(useProject.getState().edits).toEqual({ "/s/a.jpg": {}, "/s/b.jpg": { rating: 2 } });
    expect(deleteSidecar).toHaveBeenCalledWith("/s/a.jpg");
    expect(log).toHaveBeenCalledWith("[Sidecar] Reset: a.jpg.velmor deleted");
    expect(hook).toHaveBeenCalledWith("/s/a.jpg");
    await confirmAndReset("/s/b.jpg", { confirm: async () => true, deleteSidecar, log });
    expect(log).toHaveBeenLastCalledWith("[Sidecar] Delete failed:", "Permission denied (os error 13)");
    off();
  });
});

describe("the camera's text", () => {
  it.each<[string | null, string | null, string | null]>([
    ["2", "Acme", "Acme 2"],
    ["Acme X9", "ACME", "Acme X9"],
    ["FC3411", null, "FC3411"],
    [null, "Acme", "Acme"],
    [" ", " ", null],
  ])("model %j, make %j", (camera_model, camera_make, want) => {
    expect(cameraText({ camera_model, camera_make })).toBe(want);
  });
});
