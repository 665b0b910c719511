import { describe, expect, it, vi } from "vitest";
import { createSampleFolder, sameFolder, sampleFolderOf, type SamplePorts } from "./sample";

describe("the sample folder's path", () => {
  it.each([
    ["/opt/v/share/velmorant/", "/opt/v/share/velmorant/resources/onboarding-sample"],
    ["/opt/v/share/velmorant", "/opt/v/share/velmorant/resources/onboarding-sample"],
  ])("under %s", (dir, path) => {
    expect(sampleFolderOf(dir)).toBe(path);
  });

  it.each([
    ["/a/sample", "/a/sample", true],
    ["/a/sample/", "/a/sample", true],
    ["/a/sample//", "/a/sample/", true],
    ["/a/sample", "/a/sample2", false],
    ["/a/Sample", "/a/sample", false],
    ["/", "//", true],
  ])("%s and %s: same %s", (a, b, same) => {
    expect(sameFolder(a, b)).toBe(same);
  });
});

function ports(over: Partial<SamplePorts> = {}) {
  const opened: string[] = [];
  const p: SamplePorts = {
    resourceDir: async () => "/res/",
    openFolder: async (path) => void opened.push(path),
    opening: () => false,
    openingEnded: async () => {},
    log: vi.fn(),
    ...over,
  };
  return { p, opened };
}

describe("loading the sample", () => {
  it("knows the sample folder before it is loaded, and opens it from the resource folder", async () => {
    const { p, opened } = ports();
    const sample = createSampleFolder(p);
    expect(sample.isSample("/res/resources/onboarding-sample")).toBe(false);
    await Promise.resolve();
    expect(sample.isSample("/res/resources/onboarding-sample")).toBe(true);
    await sample.load();
    expect(opened).toEqual(["/res/resources/onboarding-sample"]);
    expect(sample.isSample("/res/resources/onboarding-sample/")).toBe(true);
    expect(sample.isSample("/res/resources/onboarding-sample/sample.jpg")).toBe(true);
    expect(sample.isSample("/res/resources")).toBe(false);
    expect(sample.isSample("/res/resources/onboarding-sample-2/sample.jpg")).toBe(false);
    expect(sample.isSample("/res/resources/onboarding-sample/sub/x.jpg")).toBe(false);
  });

  it("waits while another folder opens, then opens the sample", async () => {
    let busy = true;
    let end!: () => void;
    const { p, opened } = ports({ opening: () => busy, openingEnded: () => new Promise((r) => (end = r)) });
    const loading = createSampleFolder(p).load();
    await Promise.resolve();
    expect(opened).toEqual([]);
    busy = false;
    end();
    await loading;
    expect(opened).toHaveLength(1);
  });

  it("logs a failure and passes it on", async () => {
    const err = new Error("Failed to list images: no such folder");
    const { p } = ports({ openFolder: async () => Promise.reject(err) });
    await expect(createSampleFolder(p).load()).rejects.toBe(err);
    expect(p.log).toHaveBeenCalledWith("Failed to load onboarding sample:", err);
  });
});
