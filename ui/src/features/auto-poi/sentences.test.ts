import { describe, expect, it } from "vitest";
import { formatDistance } from "../../domain/formats";
import {
  autoPoiFailureSentence,
  blockingReason,
  emptyAnswerResult,
  reachNote,
  resultSentence,
  roomHint,
  ruleApplies,
  ruleSentence,
  shortReachNote,
  shownRunSentence,
  undoPreview,
  undoSentence,
  type RunOutcome,
} from "./sentences";

const km = (m: number) => formatDistance(m, "metric");
const outcome = (placed: number, excluded: number, remaining: number, cover = 0, notFit = 0): RunOutcome => ({
  placed, excluded, remaining, leftOut: { cover, notFit },
});

describe("result sentence", () => {
  it.each<[RunOutcome, string, boolean]>([
    [outcome(1, 0, 1), "Suggested 1 place.", false],
    [outcome(4, 2, 9), "Suggested 4 places.", false],
    [outcome(3, 0, 6, 1), "Suggested 3 places. 1 place left out: its label would cover others.", false],
    [outcome(2, 0, 6, 2, 1),
      "Suggested 2 places. 2 places left out: their labels would cover others. 1 place left out: its label would not fit inside the photo.", false],
    [outcome(2, 0, 6, 0, 3), "Suggested 2 places. 3 places left out: their labels would not fit inside the photo.", false],
    [outcome(0, 3, 0), "Every place Auto POI found is already on this photo, placed by hand or removed.", false],
    [outcome(0, 0, 0), "No place qualified for a pin in this photo.", false],
    [outcome(0, 0, 4), "No place qualified for a pin in this photo.", true],
    [outcome(0, 2, 4), "No other place qualified for a pin in this photo.", true],
    // Every remaining candidate is accounted for by the notes: no rule.
    [outcome(0, 0, 2, 1, 1),
      "No place qualified for a pin in this photo. 1 place left out: its label would cover others. 1 place left out: its label would not fit inside the photo.", false],
    [outcome(0, 1, 3, 2), "No other place qualified for a pin in this photo. 2 places left out: their labels would cover others.", true],
  ])("%j", (o, line, rule) => {
    expect(resultSentence(o)).toBe(line);
    expect(ruleApplies(o)).toBe(rule);
  });

  it("an empty answer ends with no pin and the rule, at the run's distance", () => {
    const { line, rule } = emptyAnswerResult();
    expect(line + (rule ? ruleSentence(3500, km) : "")).toBe(
      "No place qualified for a pin in this photo. Auto POI pins places inside the frame, below the horizon and within 3.5km of the drone.",
    );
    expect(ruleSentence(1609.344, (m) => formatDistance(m, "imperial"))).toContain("within 1.0mi of the drone.");
  });

  it.each([
    // A run from before this start is dated by its local calendar day.
    ["2026-03-03T12:00:00", "On 3 March 2026: Suggested 2 places."],
    ["2025-12-31T23:59:00", "On 31 December 2025: Suggested 2 places."],
    ["2026-12-17T07:59:59", "On 17 December 2026: Suggested 2 places."],
    // From this start on, or unreadable: as it is.
    ["2026-12-17T08:00:00", "Suggested 2 places."],
    ["2026-12-17T09:30:00", "Suggested 2 places."],
    ["not a date", "Suggested 2 places."],
  ])("a run at %s reads %j", (at, want) => {
    expect(shownRunSentence(at, "Suggested 2 places.", new Date("2026-12-17T08:00:00"))).toBe(want);
  });
});

describe("blocking reasons and hints", () => {
  const ok = { hasSourceCrop: false, hasCrop: false, shownPins: 2, selectedOnly: true, selectedCount: 2 };
  it.each([
    [{}, null],
    [{ hasSourceCrop: true, hasCrop: true, shownPins: 9 },
      "This photo is an Velmorant export: its labels are already in the picture, so Auto POI does not pin it."],
    [{ hasCrop: true, shownPins: 9 }, "Auto POI does not pin a photo cropped in Velmorant yet. POI Search adds places."],
    [{ shownPins: 8 }, "This photo shows 8 pins already; Auto POI fills a photo up to 8."],
    [{ shownPins: 11, selectedCount: 0 }, "This photo shows 11 pins already; Auto POI fills a photo up to 8."],
    [{ shownPins: 7, selectedCount: 0 }, "Select at least one category, or turn off Selected categories only."],
    [{ selectedOnly: false, selectedCount: 0 }, null],
    [{ localSession: true, hasCrop: true, shownPins: 9 }, "Auto POI needs a signed-in account."],
    [{ localSession: false }, null],
  ])("%j", (patch, want) => {
    expect(blockingReason({ ...ok, ...patch })).toBe(want);
  });

  it.each([
    [6, 2, null],
    [6, 3, "This photo has room for 5 more pins; Auto POI fills a photo up to 8."],
    [3, 7, "This photo has room for 1 more pin; Auto POI fills a photo up to 8."],
    [3, 5, null],
  ])("count %d with %d shown: %j", (count, shown, want) => {
    expect(roomHint(count, shown)).toBe(want);
  });
});

describe("reach notes", () => {
  it.each([
    [{ parks: 5000 }, { parks: 1500 }, "Parks were taken from this area's earlier POI Search, which looked within 1.5km."],
    [{ shopping: 5500 }, { shopping: 3000 }, "Shopping was taken from this area's earlier POI Search, which looked within 3.0km."],
    [{ transport: 3000, schools: 5500, lifestyle: 1500 }, { lifestyle: 800, schools: 3000, transport: 3000 },
      "Schools and lifestyle were taken from this area's earlier POI Search, which looked for schools within 3.0km and lifestyle within 800m."],
    [{ landmarks: 35000, shopping: 5500, parks: 5000 }, { landmarks: 15000, shopping: 3000, parks: 2500 },
      "Shopping, parks and landmarks were taken from this area's earlier POI Search, which looked for shopping within 3.0km, parks within 2.5km and landmarks within 15.0km."],
    // The same or a longer reach is no note; nor a category the answer does not mention.
    [{ parks: 5000, schools: 5500 }, { parks: 5000, schools: 8000 }, null],
    [{ parks: 5000 }, { schools: 100 }, null],
    [{ parks: 5000 }, undefined, null],
  ])("asked %j, answered %j", (asked, answered, want) => {
    expect(shortReachNote(asked, answered, km)).toBe(want);
  });

  it.each([
    // Reach shorter than the maximum distance plus the drone's distance from the centre, grouped by reach.
    [{ schools: 5500, parks: 2500, lifestyle: 1500, transport: 1000, landmarks: 35000 }, 3500, 500, "address",
      "Within 1.0km of the address: transport. Within 1.5km of the address: lifestyle. Within 2.5km of the address: parks."],
    [{ schools: 3000, shopping: 3000, parks: 2500 }, 3000, 200, "shoot's point",
      "Within 2.5km of the shoot's point: parks. Within 3.0km of the shoot's point: schools and shopping."],
    [{ schools: 3000, shopping: 3000, parks: 3000 }, 2500, 600, "drone", "Within 3.0km of the drone: schools, shopping and parks."],
    [{ schools: 5500, parks: 5000 }, 3500, 500, "address", null],
    // Equal to the limit is no shortfall.
    [{ parks: 4000 }, 3500, 500, "address", null],
  ] as const)("%j at %d m, drone %d m from the centre", (reaches, max, drone, centre, want) => {
    const kind = centre === "shoot's point" ? "shoot" : centre;
    expect(reachNote(reaches, max, drone, kind, km)).toBe(want);
  });
});

describe("failure and undo sentences", () => {
  it.each([
    [{ network: false, status: 402, refusal: "Your plan has no place search." }, "Your plan has no place search."],
    [{ network: true, status: null, refusal: null }, "Auto POI could not reach the places service. Try again."],
    [{ network: false, status: null, refusal: null }, "Auto POI could not reach the places service. Try again."],
    [{ network: false, status: 503, refusal: null }, "The Auto POI search failed (error 503). Try again."],
  ])("%j", (f, want) => {
    expect(autoPoiFailureSentence(f)).toBe(want);
  });

  it.each([
    [1, 1, "Removed the pin this run added."],
    [4, 4, "Removed the 4 pins this run added."],
    [1, 3, "Removed the pin left from this run."],
    [2, 3, "Removed the 2 pins left from this run."],
    [0, 3, "Removed the 0 pins left from this run."],
  ])("undid %d of %d", (undone, placed, want) => {
    expect(undoSentence(undone, placed)).toBe(want);
  });

  it("previews what Undo removes", () => {
    expect([undoPreview(1), undoPreview(3)]).toEqual(["Undo removes this pin.", "Undo removes these 3 pins."]);
  });
});
