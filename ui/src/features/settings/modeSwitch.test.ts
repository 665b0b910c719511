import { describe, expect, it, vi } from "vitest";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { MODE_BUSY, MODE_CONFIRM, MODE_SAVE_FAILED, MODE_STORE_FAILED, MODE_TITLE, switchFlightDataMode, type ModeSwitchPorts } from "./modeSwitch";

function memory(throwOnWrite = false): KeyValueStorage & { data: Record<string, string> } {
  const data: Record<string, string> = {};
  return {
    data,
    getItem: (k) => data[k] ?? null,
    setItem: (k, v) => {
      if (throwOnWrite) throw new DOMException("quota", "QuotaExceededError");
      data[k] = v;
    },
    removeItem: (k) => void delete data[k],
  };
}

function ports(o: Partial<ModeSwitchPorts> = {}) {
  const base = {
    storage: memory(),
    busy: () => false,
    message: vi.fn().mockResolvedValue(true),
    confirm: vi.fn().mockResolvedValue(true),
    flushAll: vi.fn().mockResolvedValue(true),
    reload: vi.fn(),
    log: vi.fn(),
  };
  return Object.assign(base, o) as typeof base;
}

describe("switching Pins from flight data", () => {
  it("confirms, writes the pending saves first, stores the mode and reloads", async () => {
    const p = ports();
    const order: string[] = [];
    p.flushAll.mockImplementation(async () => (order.push("flush"), true));
    p.reload.mockImplementation(() => order.push(`reload ${p.storage.data[KEYS.exifFirst]}`));
    expect(await switchFlightDataMode(false, p)).toBe("reloading");
    expect(p.confirm).toHaveBeenCalledWith(MODE_CONFIRM, { title: MODE_TITLE });
    expect(order).toEqual(["flush", "reload off"]);
  });

  it("while a folder opens or AI edits run: only the information dialog", async () => {
    const p = ports({ busy: () => true });
    expect(await switchFlightDataMode(false, p)).toBe("busy");
    expect(p.message).toHaveBeenCalledWith(MODE_BUSY, { title: MODE_TITLE });
    expect(p.confirm).not.toHaveBeenCalled();
    expect(p.storage.data).toEqual({});
  });

  it.each([
    ["a cancelled confirm changes nothing", { confirm: vi.fn().mockResolvedValue(false) }, "cancelled"],
    ["saves that fail keep the mode", { flushAll: vi.fn().mockResolvedValue(false) }, { error: MODE_SAVE_FAILED }],
    ["a flush that throws keeps the mode", { flushAll: vi.fn().mockRejectedValue(new Error("disk")) }, { error: MODE_SAVE_FAILED }],
    ["a storage that refuses the write: no reload into the old mode", { storage: memory(true) }, { error: MODE_STORE_FAILED }],
  ])("%s", async (_, o, want) => {
    const p = ports(o as Partial<ModeSwitchPorts>);
    expect(await switchFlightDataMode(false, p)).toEqual(want);
    expect(p.reload).not.toHaveBeenCalled();
    expect(p.storage.data[KEYS.exifFirst]).toBeUndefined();
    if (typeof want === "object") expect(p.log.mock.calls[0]?.[0]).toBe("[Settings] Pins from flight data not switched:");
  });
});
