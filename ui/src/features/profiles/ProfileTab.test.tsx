// The presets panel and the save dialog over a fake session: the empty
// texts, saving through the dialog into the stored list, and the full list.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { Tooltip } from "radix-ui";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { ProfilePresets } from "./ProfileTab";
import { SaveProfileDialog } from "./SaveProfileDialog";
import { DEFAULT_BOUNDARY } from "./saving";
import { setProfileSession, type ProfileSession } from "./session";
import { loadProfiles, storeProfiles, useProfiles } from "./store";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const data: Record<string, string> = {};
const storage: KeyValueStorage = {
  getItem: (k) => data[k] ?? null,
  setItem: (k, v) => void (data[k] = v),
  removeItem: (k) => void delete data[k],
};

const session: ProfileSession = {
  apply: () => undefined,
  capture: () => ({
    look: {
      labelStyle: { bgColor: "#101010", fontId: "bundled:inter" },
      anchorStyle: { mode: "pin", showAddress: true, logoSize: 100, logoShadow: false },
      logoId: null,
      textStyle: null,
      boundaryStyle: DEFAULT_BOUNDARY,
      distance: { distanceMeasure: "route", distanceDisplay: "distance", metricKm: false },
      exportPresetId: null,
      pois: [],
    },
    places: { pois: [], total: 0, cannotKeep: 0 },
  }),
  fontName: () => "Inter",
  logoName: () => null,
  presetName: () => null,
  starred: async () => ({ rows: [], enabled: new Set(), note: "" }),
  exportProfile: () => undefined,
  confirmDelete: async () => true,
  resetLabelStyle: () => undefined,
  labelStyle: () => null,
  now: () => 1234,
};

let root: Root;
let host: HTMLElement;

function render() {
  act(() =>
    root.render(
      <Tooltip.Provider>
        <ProfilePresets />
        <SaveProfileDialog />
      </Tooltip.Provider>,
    ),
  );
}

const q = (sel: string) => document.querySelector<HTMLElement>(sel);

function typeName(value: string) {
  const input = q("[data-testid=profile-name]") as HTMLInputElement;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  for (const k of Object.keys(data)) delete data[k];
  loadProfiles(storage);
  useProfiles.setState({ list: "custom", search: "", dialog: null, waitingText: null, question: null });
  setProfileSession(session);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  setProfileSession(null);
});

describe("the presets panel", () => {
  it("says how to start when there are no own profiles", () => {
    render();
    expect(q("[data-testid=profile-empty]")!.textContent).toBe('No custom presets yet.Style your labels and click "Save preset".');
    expect(q("[data-testid=profile-list-custom]")!.textContent).toBe("Custom");
  });

  it("saves through the dialog: disabled while the name is blank, then stored, closed, on Custom", async () => {
    useProfiles.setState({ list: "agencies" });
    render();
    act(() => q("[data-testid=profile-save]")!.click());
    const confirm = () => q("[data-testid=profile-confirm]") as HTMLButtonElement;
    expect(confirm().textContent).toBe("Save Preset");
    typeName("   ");
    expect(confirm().disabled).toBe(true);
    typeName(" Coast ");
    await act(async () => confirm().click());
    expect(JSON.parse(data[KEYS.customPresets]!)).toMatchObject([{ id: "custom-1234", name: "Coast", distance: { distanceMeasure: "route" } }]);
    expect(q("[data-testid=profile-save-dialog]")).toBeNull();
    expect(useProfiles.getState().list).toBe("custom");
    expect(q("[data-testid=profile-list-custom]")!.textContent).toBe("Custom (1)");
  });

  it("at 100 profiles the save button reads \"Max profiles reached\" and is disabled", () => {
    storeProfiles(Array.from({ length: 100 }, (_, i) => ({ id: `custom-${i}`, name: `P${i}`, style: {} })));
    render();
    const b = q("[data-testid=profile-save]") as HTMLButtonElement;
    expect([b.disabled, b.textContent!.trim()]).toEqual([true, "Max profiles reached"]);
    expect(q("[data-testid=profile-search]")!.getAttribute("placeholder")).toBe("Search 100 profiles...");
  });
});
