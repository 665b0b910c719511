import { describe, expect, it } from "vitest";
import { addressOutcome, addTicked, ratingHint, ratingText, resultsHeading } from "./texts";

describe("POI Search lines", () => {
  it.each([
    [4, "4.0 ★", 12, "4.0 stars · 12 reviews"],
    [4.25, "4.3 ★", null, "4.3 stars · 0 reviews"],
    [3.96, "4.0 ★", 1, "4.0 stars · 1 reviews"],
  ])("rating %d", (rating, text, count, hint) => {
    expect([ratingText(rating), ratingHint(rating, count)]).toEqual([text, hint]);
  });

  it("counts and outcome lines", () => {
    expect([resultsHeading(12), addTicked(3)]).toEqual(["Results (12)", "Add (3)"]);
    expect([addressOutcome("Town Hall", "already"), addressOutcome("Town Hall", "added"), addressOutcome("Town Hall", "added-not-in-frame")]).toEqual([
      "Town Hall is already on this photo.",
      "Added Town Hall.",
      "Added Town Hall. Not in this frame: see POIs in image.",
    ]);
  });
});
