import { describe, expect, it } from "vitest";
import { LIFESTYLE_EXCLUSION_KEYWORDS } from "../../domain/categories";
import { hasParkWord, isSchoolName, matchesAnyKeyword, matchesKeyword, passesNameTests, passesParkTest } from "./keywords";

describe("keyword matching", () => {
  it.each([
    // accents, case, curly apostrophes and dashes
    ["McDonald’s Drive-Thru", "mcdonald", true],
    ["MCDONALD'S", "mcdonald", true],
    ["Hungry Jack’s", "hungry jack", true],
    ["Crème Brûlée Café", "creme brulee cafe", true],
    ["Café", "cafe", true],
    // words joined by runs of spaces or hyphens, either way round
    ["Drive  -  thru Burgers", "drive thru", true],
    ["Drive‑Thru", "drive thru", true],
    ["drive thru", "drive-thru", true],
    ["Drivethru", "drive thru", false],
    // whole words only
    ["Subwayside Hall", "subway", false],
    ["Metrosubway", "subway", false],
    ["Subway", "subway", true],
    ["#subway", "subway", true],
    ["Subway2", "subway", false],
    ["2Subway", "subway", false],
    // optional "s" or "es", and nothing after
    ["Subways", "subway", true],
    ["Takeaways Plus", "takeaway", true],
    ["Dominoes", "domino", true],
    ["Dominoess", "domino", false],
    ["Dominos's", "domino", true],
    // "*" takes any continuation
    ["Parkway Reserve", "park*", true],
    ["Parkway Reserve", "park", false],
    ["Sky Park", "park*", true],
    ["Skypark", "park*", false],
    // the keyword folds like the text
    ["Cafe Nero", "Café", true],
    ["anything", "*", false],
    ["anything", "", false],
  ])("%j against %j: %s", (text, kw, want) => {
    expect(matchesKeyword(text, kw)).toBe(want);
  });

  it("finds a fast-food chain among the exclusion keywords", () => {
    expect(matchesAnyKeyword("Red Rooster Kellyville", LIFESTYLE_EXCLUSION_KEYWORDS)).toBe(true);
    expect(matchesAnyKeyword("Rooster Red Café", LIFESTYLE_EXCLUSION_KEYWORDS)).toBe(false);
  });
});

describe("name tests", () => {
  it.each([
    ["St Mary's Primary", true],
    ["Northside HIGH", true],
    ["Western Sydney University", true],
    ["Kellyville TAFE", true],
    ["Grammar", true],
    ["Schoolhouse Café", false],
    ["Highway Motors", false],
    ["Little Learners Childcare", false],
    ["Two Schools Together", true],
  ])("school %j: %s", (name, want) => {
    expect(isSchoolName(name)).toBe(want);
  });

  it.each([
    ["Parklands", true],
    ["Centrepark", true],
    ["Bicentennial Parks", true],
    ["Hill Reserves", true],
    ["Botanic Gardens", true],
    ["Bert Oval", true],
    ["Playing Fields", true],
    ["The Domain", true],
    ["Village Common", true],
    ["Royal Showground", true],
    ["Homebush Sportsgrounds", true],
    ["Cricket Ground", true],
    ["Aquatic Centre", false],
    ["Skatepark", true],
    ["Sparkle Gym", false],
    ["Fieldhouse", false],
  ])("park word in %j: %s", (name, want) => {
    expect(hasParkWord(name)).toBe(want);
  });

  it.each([
    // types that say park pass whatever the name
    ["Aquatic Centre", ["stadium", "sports_complex"], true],
    ["Aquatic Centre", ["playground"], true],
    // other types pass unless it is a sports complex, whose name must say park
    ["Aquatic Centre", ["gym"], true],
    ["Aquatic Centre", ["sports_complex", "gym"], false],
    ["Leisure Reserve", ["sports_complex", "gym"], true],
    // without types the name decides
    ["Aquatic Centre", [], false],
    ["Aquatic Centre", undefined, false],
    ["Lane Cove Park", undefined, true],
  ])("park test %j with %j: %s", (name, types, want) => {
    expect(passesParkTest(name, types)).toBe(want);
  });

  it("other categories always pass", () => {
    expect(passesNameTests({ name: "", categoryId: "shopping" })).toBe(true);
    expect(passesNameTests({ name: "", categoryId: null })).toBe(true);
    expect(passesNameTests({ name: "Mall", categoryId: "schools" })).toBe(false);
  });
});
