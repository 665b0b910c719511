import { beforeEach, describe, expect, it } from "vitest";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { resetToasts, useToasts } from "../../state/toasts";
import { deleteProfile, loadProfiles, PROFILES_NOT_SAVED, storeProfiles, useProfiles } from "./store";

function memory(initial: Record<string, string>, failWrites = false): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => data[k] ?? null,
    setItem: (k, v) => {
      if (failWrites) throw new DOMException("full", "QuotaExceededError");
      data[k] = v;
    },
    removeItem: (k) => void delete data[k],
  };
}

const prof = (id: string, style: Record<string, unknown> = {}) => ({ id, name: id, style });

beforeEach(() => resetToasts());

describe("the stored profile list", () => {
  it.each([
    ["damaged text", "[{oops", [], true],
    ["not a list", '{"id":"x"}', [], true],
    ["entries without id, name or style dropped", JSON.stringify([prof("a"), { id: "b", name: "b" }, 5]), ["a"], false],
    ["at most 100", JSON.stringify(Array.from({ length: 105 }, (_, i) => prof(`p${i}`))), Array.from({ length: 100 }, (_, i) => `p${i}`), false],
  ])("%s", (_n, text, ids, damaged) => {
    const s = memory({ [KEYS.customPresets]: text });
    loadProfiles(s);
    expect(useProfiles.getState().items.map((p) => p.id)).toEqual(ids);
    expect(s.data[`${KEYS.customPresets}_damaged`]).toBe(damaged ? text : undefined);
  });

  it("drops showPin from every style on reading", () => {
    loadProfiles(memory({ [KEYS.customPresets]: JSON.stringify([prof("a", { showPin: true, bgColor: "#fff" })]) }));
    expect(useProfiles.getState().items[0]!.style).toEqual({ bgColor: "#fff" });
  });

  it("stores changes whole; a delete stores the rest", () => {
    const s = memory({});
    loadProfiles(s);
    storeProfiles([prof("a"), prof("b")]);
    deleteProfile("a");
    expect(JSON.parse(s.data[KEYS.customPresets]!)).toEqual([prof("b")]);
  });

  it("keeps a list the storage refuses for the run and warns once, stickily", () => {
    loadProfiles(memory({}, true));
    expect(storeProfiles([prof("a")])).toBe(false);
    storeProfiles([prof("a"), prof("b")]);
    expect(useProfiles.getState().items).toHaveLength(2);
    const shown = useToasts.getState().shown;
    expect(shown).toMatchObject({ text: PROFILES_NOT_SAVED, tone: "warning", sticky: true });
  });
});
