import { describe, expect, it, vi } from "vitest";
import type { Anchor, PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { addressOrigin, createOriginFlows, type OriginPorts } from "./flows";
import type { Shot } from "./shot";

const M = 111320;
const HOUSE = { lat: -33.87, lon: 151.2 };
const home: ShootOrigin = { kind: "address", ...HOUSE, name: "12 Main St", address: "12 Main St, Town", placeId: "P1" };
const elsewhere: ShootOrigin = { kind: "address", lat: HOUSE.lat + 0.01, lon: HOUSE.lon, name: "9 Side Rd", address: "9 Side Rd", placeId: "P9" };
const pin: Anchor = { pixelX: 1, pixelY: 2, ...HOUSE, name: "pin", address: "x" };

function setup(edits: Record<string, PhotoEditState>, folder: ShootOrigin | null, answer = true, shots: Shot[] = []) {
  const world = { edits: { ...edits }, folder };
  const ports: OriginPorts = {
    photoPaths: () => Object.keys(world.edits),
    edits: () => world.edits,
    setEdits: (changes) => (world.edits = { ...world.edits, ...Object.fromEntries(changes) }),
    folderOrigin: () => world.folder,
    setFolderOrigin: (o) => (world.folder = o),
    confirm: vi.fn(async () => answer),
    shots: () => shots,
    defaultPinLabelOffset: () => -176,
  };
  return { world, ports, flows: createOriginFlows(ports) };
}

describe("setFolderOrigin", () => {
  it("asks before giving up hand-placed pins, and changes nothing when declined", async () => {
    const before = { a: { anchor: pin }, b: { anchor: pin }, c: {} };
    const { world, ports, flows } = setup(before, home, false);
    expect(await flows.setFolderOrigin(elsewhere)).toBe(false);
    expect(ports.confirm).toHaveBeenCalledWith(expect.stringMatching(/^2 photos have house pins/), { title: "House pins placed by hand" });
    expect(world).toEqual({ edits: before, folder: home });
  });

  it("drops the pins that no longer match and sets the origin when accepted", async () => {
    const { world, flows } = setup({ a: { anchor: pin }, b: { anchor: pin, origin: { kind: "drone" } } }, home);
    expect(await flows.setFolderOrigin({ ...elsewhere, scope: "photo" })).toBe(true);
    expect(world.edits.a!.anchor).toBeNull();
    expect(world.edits.b!.anchor).toBe(pin);
    expect(world.folder).toEqual(elsewhere);
  });

  it("asks nothing when the pins match the new address, and removes the origin with nothing", async () => {
    const { world, ports, flows } = setup({ a: { anchor: { ...pin, lat: HOUSE.lat + 50 / M } } }, null);
    expect(await flows.setFolderOrigin(home)).toBe(true);
    expect(ports.confirm).not.toHaveBeenCalled();
    expect(world.folder).toEqual(home);
    const other = setup({ a: {} }, home);
    await other.flows.setFolderOrigin(null);
    expect(other.world.folder).toBeNull();
  });
});

describe("setPhotoOrigin", () => {
  it.each<[string, ShootOrigin | null, ShootOrigin | null, boolean]>([
    ["the folder's address again returns the photo to the folder", { ...home, name: "other label" }, null, true],
    ["nothing returns the photo to the folder", null, null, true],
    ["another address becomes its own and drops the pin", elsewhere, elsewhere, false],
  ])("%s", async (_name, next, own, pinKept) => {
    const { world, ports, flows } = setup({ a: { anchor: pin, origin: { kind: "drone" } } }, home);
    expect(await flows.setPhotoOrigin(next, "a")).toBe(true);
    expect(world.edits.a!.origin).toEqual(own);
    expect(world.edits.a!.anchor).toEqual(pinKept ? pin : null);
    expect(ports.confirm).toHaveBeenCalledTimes(pinKept ? 0 : 1);
  });

  it("keeps everything when the user declines", async () => {
    const before = { a: { anchor: pin } };
    const { world, flows } = setup(before, home, false);
    expect(await flows.setPhotoOrigin(elsewhere, "a")).toBe(false);
    expect(world.edits).toEqual(before);
  });
});

describe("skipToShoot", () => {
  const orbit: Shot[] = [0, 120, 240].map((b) => {
    const r = (b * Math.PI) / 180;
    return {
      lat: HOUSE.lat + (Math.cos(r) * 150) / M,
      lon: HOUSE.lon + (Math.sin(r) * 150) / (M * Math.cos((HOUSE.lat * Math.PI) / 180)),
      yawDeg: (b + 180) % 360,
      pitchDeg: -30,
      altitude: 60,
    };
  });

  it("measures the folder from the shoot's crossing", async () => {
    const { world, flows } = setup({ a: {} }, null, true, orbit);
    await flows.skipToShoot({ scope: "folder" });
    expect(world.folder).toMatchObject({ kind: "camera", from: "crossing" });
  });

  it("falls back to the drone silently when nothing crosses", async () => {
    const { world, ports, flows } = setup({ a: {} }, home, true, orbit.slice(0, 2));
    await flows.skipToShoot({ scope: "folder" });
    expect(world.folder).toEqual({ kind: "drone" });
    expect(ports.confirm).not.toHaveBeenCalled();
  });

  it("gives one photo the drone", async () => {
    const { world, flows } = setup({ a: {}, b: {} }, home);
    await flows.skipToShoot({ scope: "photo", path: "a" });
    expect(world.edits.a!.origin).toEqual({ kind: "drone" });
    expect(world.folder).toBe(home);
  });
});

describe("renaming and the pin's resets", () => {
  it("renames the photo's own address before the folder's, and ignores an empty name", () => {
    const own = { ...elsewhere };
    const { world, flows } = setup({ a: { origin: own }, b: {} }, home);
    expect(flows.renameAddress("a", "  Corner shop ")).toBe(true);
    expect(world.edits.a!.origin).toMatchObject({ name: "Corner shop", placeId: "P9" });
    expect(flows.renameAddress("b", "The house")).toBe(true);
    expect(world.folder).toMatchObject({ name: "The house", placeId: "P1" });
    expect(flows.renameAddress("b", "   ")).toBe(false);
  });

  it("drops the hand pin and resets its label", () => {
    const { world, flows } = setup({ a: { anchor: pin, anchorLabelOffset: 40 } }, home);
    flows.pinBackToAddress("a");
    flows.resetPinLabel("a");
    expect(world.edits.a).toEqual({ anchor: null, anchorLabelOffset: -176 });
  });

  it("upper-cases a unit prefix of a picked name", () => {
    expect(addressOrigin({ ...HOUSE, name: "12a/34 Main St", address: "12a/34 Main St, Town", placeId: "" })).toEqual({
      kind: "address", ...HOUSE, name: "12A/34 Main St", address: "12a/34 Main St, Town",
    });
  });
});
