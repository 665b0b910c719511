import { describe, expect, it } from "vitest";
import {
  accountCategoryReach,
  autoPoiRequestCategories,
  CATEGORY_ORDER,
  categoryForTypes,
  categoryReach,
  inTableOrder,
  PLACE_CATEGORIES,
  presetOf,
} from "./categories";
import { AUTO_POI_CATEGORIES, DEFAULT_AUTO_POI_CATEGORIES, DEFAULT_DISCOVER_CATEGORIES, DISCOVER_CATEGORIES } from "./settings";

describe("category table", () => {
  it("matches types in table order; only roads is off", () => {
    expect(CATEGORY_ORDER).toEqual(["schools", "shopping", "parks", "lifestyle", "hospitals", "transport", "roads", "landmarks"]);
    expect(PLACE_CATEGORIES.filter((c) => !c.enabled).map((c) => c.id)).toEqual(["roads"]);
  });

  it.each([
    [["university"], undefined, "schools"],
    // An airport is both transport and landmark: transport comes first in the table.
    [["airport"], undefined, "transport"],
    [["airport"], ["landmarks", "parks"], "landmarks"],
    // The first category that lists any of the types wins, not the first type.
    [["cafe", "park"], undefined, "parks"],
    [["cafe", "park"], ["lifestyle"], "lifestyle"],
    // Roads are never matched: the category is off.
    [["route"], undefined, "landmarks"],
    [["route"], ["roads"], "landmarks"],
    [["hospital"], ["schools"], "landmarks"],
    [[], undefined, "landmarks"],
    [null, undefined, "landmarks"],
    [["lodging", 7], undefined, "landmarks"],
  ])("categoryForTypes(%j, %j) is %s", (types, allowed, want) => {
    expect(categoryForTypes(types as unknown[] | null, allowed)).toBe(want);
  });
});

describe("offers, defaults and presets", () => {
  it("POI Search offers seven categories, Auto POI the same less hospitals, never roads", () => {
    expect(DISCOVER_CATEGORIES).toEqual(["schools", "parks", "transport", "shopping", "hospitals", "landmarks", "lifestyle"]);
    expect(AUTO_POI_CATEGORIES).toEqual(DISCOVER_CATEGORIES.filter((id) => id !== "hospitals"));
    expect(DEFAULT_DISCOVER_CATEGORIES).toEqual(["schools", "parks", "transport", "shopping", "landmarks"]);
    expect(DEFAULT_AUTO_POI_CATEGORIES).toEqual(["schools", "parks", "shopping"]);
  });

  it("a search body lists the selection in table order and drops ids the table does not know", () => {
    expect(inTableOrder(["landmarks", "future", "parks", "hospitals", "schools"])).toEqual(["schools", "parks", "hospitals", "landmarks"]);
  });

  it.each([
    [true, ["landmarks", "transport", "lifestyle", "parks", "shopping", "schools"], ["schools", "shopping", "parks", "lifestyle", "transport", "landmarks"]],
    [true, ["transport"], ["transport"]],
    [true, [], []],
    // With "Selected categories only" off, the Family preset whatever is selected.
    [false, ["transport"], ["schools", "shopping", "parks"]],
    [false, [], ["schools", "shopping", "parks"]],
  ])("Auto POI asks (selected only %s, %j) for %j", (only, selected, want) => {
    expect(autoPoiRequestCategories(only, selected)).toEqual(want);
  });

  it.each([
    [["parks", "schools", "shopping"], "Family"],
    [["landmarks", "lifestyle", "parks"], "Lifestyle"],
    [["transport"], "Commute"],
    [["schools", "parks"], null],
    [["schools", "parks", "shopping", "transport"], null],
    [[], null],
  ])("the selection %j is the preset %s", (sel, want) => {
    expect(presetOf(sel)).toBe(want);
  });
});

describe("category reach", () => {
  it.each([
    ["schools", undefined, 5500],
    ["parks", undefined, 2500],
    ["lifestyle", "wide", 3000],
    ["hospitals", "medium", 10000],
    ["transport", "near", 1000],
    ["landmarks", "far", 35000],
    ["roads", null, 2500],
  ])("%s at tier %s reaches %d m", (id, tier, m) => {
    expect(categoryReach(id, tier)).toBe(m);
  });

  it("takes the tier the account picks for each category, the default tier otherwise", () => {
    const prefs = { parks: "wide", transport: "bogus", toString: "wide" };
    expect(accountCategoryReach("parks", prefs)).toBe(8000);
    expect(accountCategoryReach("transport", prefs)).toBe(1000);
    expect(accountCategoryReach("schools", prefs)).toBe(5500);
    expect(accountCategoryReach("schools", null)).toBe(5500);
    expect(accountCategoryReach("mystery", prefs)).toBe(2500);
  });
});
