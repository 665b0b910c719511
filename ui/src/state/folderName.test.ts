import { afterEach, describe, expect, it } from "vitest";
import { setSampleFolderTest, shownFolderName } from "./folderName";

afterEach(() => setSampleFolderTest(() => false));

describe("the folder's shown name", () => {
  it("is the last path component, and the sample's own name for the sample", () => {
    setSampleFolderTest((p) => p.replace(/\/+$/, "") === "/opt/share/velmorant/resources/onboarding-sample");
    expect(shownFolderName("/home/me/Drone/Harbour 2024-05/")).toBe("Harbour 2024-05");
    expect(shownFolderName("/opt/share/velmorant/resources/onboarding-sample/")).toBe("Riverstage sample");
    expect(shownFolderName(null)).toBe("");
  });
});
