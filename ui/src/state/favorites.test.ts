import { beforeEach, describe, expect, it } from "vitest";
import { KEYS, type KeyValueStorage } from "../domain/settings";
import { FAVORITES_NOT_SAVED, loadFavorites, setFavorites, useFavorites } from "./favorites";
import { resetToasts, useToasts } from "./toasts";

function memory(initial: Record<string, string>, failWrites = false): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => data[k] ?? null,
    setItem: (k, v) => {
      if (failWrites && k === KEYS.favorites) throw new DOMException("full", "QuotaExceededError");
      data[k] = v;
    },
    removeItem: (k) => void delete data[k],
  };
}

const fav = (key: string) => ({ key, name: key, lat: 0, lon: 0, address: "", addedAt: 1 });

beforeEach(() => resetToasts());

describe("stored favourites", () => {
  it("start empty from a damaged text, which is kept aside", () => {
    const s = memory({ [KEYS.favorites]: "[{broken" });
    loadFavorites(s);
    expect(useFavorites.getState().items).toEqual([]);
    expect(s.data[`${KEYS.favorites}_damaged`]).toBe("[{broken");
    setFavorites([fav("a")]);
    expect(JSON.parse(s.data[KEYS.favorites]!)).toEqual([fav("a")]);
  });

  it("keep a list the storage refuses in memory and say so once, stickily", () => {
    loadFavorites(memory({ [KEYS.favorites]: JSON.stringify([fav("a"), { noKey: 1 }]) }, true));
    expect(useFavorites.getState().items).toEqual([fav("a")]);
    expect(setFavorites([fav("a"), fav("b")])).toBe(false);
    expect(setFavorites([fav("a"), fav("b"), fav("c")])).toBe(false);
    expect(useFavorites.getState().items).toHaveLength(3);
    const t = useToasts.getState();
    expect([t.shown?.text, t.shown?.sticky, t.shown?.tone, t.waiting.length]).toEqual([FAVORITES_NOT_SAVED, true, "warning", 0]);
  });
});
