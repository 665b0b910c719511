// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { PlaceDetails, Suggestion } from "../../api/places";
import { createSearchBox, type PickedAddress, type SearchBoxOptions } from "./searchBox";

/** A clock the test moves by hand. */
function manualClock() {
  let now = 0;
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  return {
    setTimeout(fn: () => void, ms: number) {
      timers.set(++seq, { at: now + ms, fn });
      return seq;
    },
    clearTimeout(h: unknown) {
      timers.delete(h as number);
    },
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
  };
}

const flush = () => new Promise<void>((r) => setTimeout(r, 0));

/** A place API whose answers the test releases by hand. */
function fakeApi() {
  const asked: { input: string; bias: unknown }[] = [];
  const pending: { placeId: string; resolve(d: PlaceDetails | null): void }[] = [];
  return {
    asked,
    pending,
    autocomplete: async (input: string, bias: unknown): Promise<Suggestion[]> => {
      asked.push({ input, bias });
      return [sug(`${input} Rd`, "p-1"), sug(`${input} Ave`, "p-2")];
    },
    details: (placeId: string) => new Promise<PlaceDetails | null>((resolve) => pending.push({ placeId, resolve })),
    answer(i: number, name = "Details name") {
      const p = pending[i]!;
      p.resolve({ placeId: p.placeId, lat: 47.1 + i, lon: 8.2, name, address: `${p.placeId} address` });
    },
  };
}

const sug = (mainText: string, placeId: string): Suggestion => ({
  placeId,
  mainText,
  secondaryText: "Town",
  fullText: `${mainText}, Town`,
});

function setup(options: SearchBoxOptions = {}) {
  const clock = manualClock();
  const api = fakeApi();
  const box = createSearchBox({ ...api, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout }, options);
  const handed: PickedAddress[] = [];
  const onPlace = (p: PickedAddress) => void handed.push(p);
  return { clock, api, box, handed, onPlace };
}

const BIAS = { lat: 47.37, lon: 8.54 };

describe("address search box: suggestions", () => {
  it("asks once, 300 ms after the last keystroke of a burst, with the bias; never under 3 characters", async () => {
    const { clock, api, box } = setup();
    for (const t of ["M", "Ma", "Mai"]) {
      box.type(t, BIAS);
      clock.advance(100);
    }
    box.type("Main", BIAS);
    expect(box.state.text).toBe("Main");
    clock.advance(299);
    expect(api.asked).toEqual([]);
    clock.advance(1);
    expect(box.state.busy).toBe(true);
    await flush();
    expect(api.asked).toEqual([{ input: "Main", bias: BIAS }]);
    expect(box.state).toMatchObject({ open: true, busy: false });
    expect(box.state.suggestions.map((s) => s.mainText)).toEqual(["Main Rd", "Main Ave"]);

    // Back under 3 characters: the list closes and nothing is asked.
    box.type("Ma", BIAS);
    clock.advance(1000);
    await flush();
    expect(api.asked).toHaveLength(1);
    expect(box.state).toMatchObject({ open: false, suggestions: [] });
  });

  it("drops a suggestion answer overtaken by further typing", async () => {
    const { clock } = setup();
    let release: (v: Suggestion[]) => void = () => {};
    const slow = createSearchBox(
      {
        autocomplete: () => new Promise((r) => (release = r)),
        details: async () => null,
        setTimeout: clock.setTimeout,
        clearTimeout: clock.clearTimeout,
      },
      {},
    );
    slow.type("Main", null);
    clock.advance(300);
    slow.type("Ma", null);
    release([sug("Main Rd", "p")]);
    await flush();
    expect(slow.state).toMatchObject({ open: false, suggestions: [] });
  });

  it("closes 200 ms after leaving, reopens on focus, and Escape closes", async () => {
    const { clock, box } = setup();
    box.type("Main", null);
    clock.advance(300);
    await flush();
    box.blur();
    clock.advance(199);
    expect(box.state.open).toBe(true);
    clock.advance(1);
    expect(box.state.open).toBe(false);
    box.focus();
    expect(box.state.open).toBe(true);
    // Coming back within the 200 ms keeps it open.
    box.blur();
    clock.advance(150);
    box.focus();
    clock.advance(500);
    expect(box.state.open).toBe(true);
    expect([box.escape(), box.state.open, box.escape()]).toEqual([true, false, false]);
  });
});

describe("address search box: picks", () => {
  async function withList(options: SearchBoxOptions = {}) {
    const t = setup(options);
    t.box.type("Main", BIAS);
    t.clock.advance(300);
    await flush();
    return t;
  }

  it("a pick closes the list, shows the main text and hands on the place under that name", async () => {
    const { api, box, handed, onPlace } = await withList();
    const done = box.pick(box.state.suggestions[0]!, onPlace);
    expect(box.state).toMatchObject({ open: false, text: "Main Rd" });
    expect(api.pending.map((p) => p.placeId)).toEqual(["p-1"]);
    api.answer(0);
    expect(await done).toBe(true);
    expect(handed).toEqual([{ lat: 47.1, lon: 8.2, name: "Main Rd", address: "p-1 address", placeId: "p-1" }]);
  });

  it("names the place by the details when the main text is empty", async () => {
    const { api, box, handed, onPlace } = setup();
    const done = box.pick(sug("", "p-9"), onPlace);
    api.answer(0, "Town Hall");
    await done;
    expect(handed[0]!.name).toBe("Town Hall");
  });

  it.each([
    ["without the option, both answers land", {}, ["Main Rd", "Main Ave"]],
    ["with the last pick winning, the older answer is dropped", { lastPickWins: true }, ["Main Ave"]],
  ])("two picks answered out of order: %s", async (_what, options, names) => {
    const { api, box, handed, onPlace } = await withList(options);
    const [a, b] = box.state.suggestions;
    const first = box.pick(a!, onPlace);
    const second = box.pick(b!, onPlace);
    api.answer(1);
    await second;
    api.answer(0);
    await first;
    expect(handed.map((p) => p.name).sort()).toEqual([...names].sort());
  });

  it("drops an answer when the text was edited after the pick", async () => {
    const { api, box, handed, onPlace } = await withList();
    const done = box.pick(box.state.suggestions[0]!, onPlace);
    box.type("Main Rd 4", BIAS);
    api.answer(0);
    expect(await done).toBe(false);
    expect(handed).toEqual([]);
  });

  it("hands nothing on when the details fail", async () => {
    const { api, box, handed, onPlace } = await withList();
    const done = box.pick(box.state.suggestions[0]!, onPlace);
    api.pending[0]!.resolve(null);
    expect(await done).toBe(false);
    expect(handed).toEqual([]);
  });

  it.each([
    ["is dropped", {}, 0],
    ["lands when a pick may land after leaving", { landAfterLeave: true }, 1],
  ])("an answer arriving after the box was removed %s", async (_what, options, count) => {
    const { api, box, handed, onPlace } = await withList(options);
    const done = box.pick(box.state.suggestions[0]!, onPlace);
    box.dispose();
    api.answer(0);
    await done;
    expect(handed).toHaveLength(count);
  });
});

describe("a text handed to the box", () => {
  it("is searched at once, and a short one is only shown", async () => {
    const clock = manualClock();
    const api = fakeApi();
    const box = createSearchBox({ ...api, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
    box.searchNow("12a/34 Main St", null);
    await flush();
    expect(api.asked.map((a) => a.input)).toEqual(["12a/34 Main St"]);
    expect(box.state).toMatchObject({ text: "12a/34 Main St", open: true });
    box.searchNow("12", null);
    await flush();
    expect(api.asked).toHaveLength(1);
    expect(box.state).toMatchObject({ text: "12", open: false });
  });
});
