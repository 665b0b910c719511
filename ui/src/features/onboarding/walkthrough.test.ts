import { beforeEach, describe, expect, it } from "vitest";
import { KEYS } from "../../domain/settings";
import type { Watched } from "./progress";
import { createWalkthrough, opensByItself, useWalkthrough, type UsageEvent, type WalkthroughPorts } from "./walkthrough";

class MemoryStorage {
  data = new Map<string, string>();
  getItem = (k: string) => this.data.get(k) ?? null;
  setItem = (k: string, v: string) => void this.data.set(k, v);
  removeItem = (k: string) => void this.data.delete(k);
}

const base: Watched = {
  flightData: true, localSession: false, hasImage: true, hasAnchor: false, calibrated: false, hasPlaces: false, hasEnabledPlaces: false,
  exportCount: 0, sampleOpen: true, exifRead: true, hasGps: true, gpsNotice: "", exportDialogOpen: false,
  hasOrigin: false, noPoseNotice: null,
};

function setup(load: () => Promise<void> = async () => {}, initial: Partial<Watched> = {}) {
  const storage = new MemoryStorage();
  const events: UsageEvent[] = [];
  const tabs: string[] = [];
  const warnings: string[] = [];
  let browsed = 0;
  let w: Watched = { ...base, ...initial };
  const ports: WalkthroughPorts = {
    storage,
    send: (e) => void events.push(e),
    loadSample: load,
    browseFolder: () => void browsed++,
    setTab: (t) => void tabs.push(t),
    watched: () => w,
    warn: (t) => void warnings.push(t),
  };
  const run = createWalkthrough(ports);
  const change = (next: Partial<Watched>) => {
    w = { ...w, ...next };
    run.watch();
  };
  return { run, storage, events, tabs, warnings, change, browsed: () => browsed };
}

const stage = () => useWalkthrough.getState().stage;
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => useWalkthrough.setState({ stage: "closed", mode: "sample", loadingSample: false }));

describe("opening by itself", () => {
  it.each<[string, Record<string, string>, boolean, boolean]>([
    ["a first start", {}, false, true],
    ["the walkthrough done", { [KEYS.walkthroughDone]: "1" }, false, false],
    ["the older tour key", { [KEYS.tourDone]: "1" }, false, false],
    ["a test build asked not to", { velmorant_test_no_walkthrough: "1" }, true, false],
    ["that key outside test builds", { velmorant_test_no_walkthrough: "1" }, false, true],
  ])("%s", (_, stored, testBuild, opens) => {
    const s = new MemoryStorage();
    for (const [k, v] of Object.entries(stored)) s.setItem(k, v);
    expect(opensByItself(s, testBuild)).toBe(opens);
  });

  it("sends its event once per run and always starts at welcome", () => {
    const t = setup();
    t.run.start(true);
    t.run.chooseSample();
    t.run.close();
    t.run.start(true);
    t.run.start();
    expect(stage()).toBe("welcome");
    expect(t.events.filter((e) => e.name === "onboarding_started" && e.props.via === "auto")).toHaveLength(1);
  });
});

describe("a sample run in flight-data mode", () => {
  it("in a local session the places step shows POIs in image, where a place is added by hand", async () => {
    const t = setup(undefined, { localSession: true });
    t.run.chooseSample();
    await flush();
    t.run.next();
    t.change({ hasOrigin: true });
    expect(stage()).toBe("pois");
    expect(t.tabs).toEqual(["info", "poi-search", "pois-in-image"]);
  });

  it("walks every step, switching tabs, with one event per step", async () => {
    const t = setup();
    t.run.start(true);
    t.run.chooseSample();
    expect(useWalkthrough.getState()).toMatchObject({ stage: "info", loadingSample: true, mode: "sample" });
    await flush();
    t.run.next();
    expect(stage()).toBe("address");
    t.change({ hasOrigin: true });
    expect(stage()).toBe("pois");
    t.change({ hasPlaces: true });
    expect(stage()).toBe("select");
    t.run.next();
    expect(stage()).toBe("select"); // gated: no enabled place yet
    t.change({ hasEnabledPlaces: true });
    t.run.next();
    t.run.next();
    expect(stage()).toBe("export");
    t.change({ exportCount: 1 });
    expect(stage()).toBe("explore");
    t.run.finish();
    expect(stage()).toBe("closed");
    expect(t.tabs).toEqual(["info", "poi-search", "poi-search", "pois-in-image", "profile"]);
    expect(t.events.map((e) => [e.name, Object.values(e.props)])).toEqual([
      ["onboarding_started", ["auto"]],
      ["onboarding_started", ["sample"]],
      ...["info", "address", "pois", "select", "style", "export"].map((s) => ["onboarding_step_completed", [s, true]]),
      ["onboarding_completed", [true]],
    ]);
    expect(t.storage.getItem(KEYS.walkthroughDone)).toBe("1");
  });

  it("does not advance on the previous folder's state while the sample loads", async () => {
    let done!: () => void;
    const t = setup(() => new Promise((r) => (done = r)));
    t.run.switchToSample();
    expect(stage()).toBe("address");
    t.change({ hasOrigin: true });
    expect(stage()).toBe("address");
    done();
    await flush();
    expect(stage()).toBe("pois");
  });

  it("a folder opening during a step gives the step's tab back", () => {
    const t = setup();
    t.run.start();
    t.run.chooseOwn();
    t.run.folderChanged();
    expect(t.tabs).toEqual(["info", "info"]);
    t.run.dismiss();
    t.run.folderChanged();
    expect(t.tabs).toHaveLength(2);
  });

  it("an export from before the step does not finish it", () => {
    const t = setup();
    t.change({ exportCount: 4 });
    useWalkthrough.setState({ stage: "style" });
    t.run.next();
    t.change({});
    expect(stage()).toBe("export");
    t.change({ exportCount: 5 });
    expect(stage()).toBe("explore");
  });
});

describe("leaving and failing", () => {
  it("a failed sample load warns and returns to welcome", async () => {
    const t = setup(() => Promise.reject(new Error("no such folder")));
    t.run.start();
    t.run.chooseSample();
    await flush();
    expect(stage()).toBe("welcome");
    expect(t.warnings).toEqual(["The sample photo could not be opened: no such folder"]);
  });

  it.each([
    ["welcome", (t: ReturnType<typeof setup>) => t.run.start()],
    ["info", (t: ReturnType<typeof setup>) => (t.run.start(), t.run.chooseOwn())],
  ])("dismissing at %s sends that step and stores the flag", (atStep, open) => {
    const t = setup();
    open(t);
    t.run.dismiss();
    expect(t.events.at(-1)).toEqual({ name: "onboarding_dismissed", props: { atStep } });
    expect(stage()).toBe("closed");
    expect(t.storage.getItem(KEYS.walkthroughDone)).toBe("1");
  });

  it("own photos open the folder dialog", () => {
    const t = setup();
    t.run.start();
    t.run.chooseOwn();
    expect(t.browsed()).toBe(1);
    expect(useWalkthrough.getState().mode).toBe("own");
    expect(t.events.at(-1)).toEqual({ name: "onboarding_started", props: { via: "own" } });
  });
});
