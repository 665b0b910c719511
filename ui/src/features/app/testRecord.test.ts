import { describe, expect, it } from "vitest";
import { installTestRecord, recordingInvoke, type CommandCall } from "./testRecord";

describe("command record", () => {
  it("records each call when it starts and fills in its answer or error", async () => {
    const record: CommandCall[] = [];
    let t = 0;
    let release: (v: unknown) => void = () => undefined;
    const inner = (<T,>(cmd: string) =>
      cmd === "read_exif"
        ? (new Promise<unknown>((r) => (release = r)) as Promise<T>)
        : (Promise.reject("Folder not found") as Promise<T>)) as Parameters<typeof recordingInvoke>[0];
    const invoke = recordingInvoke(inner, record, () => ++t);
    const pending = invoke("read_exif", { path: "/a.jpg" });
    expect(record).toEqual([{ name: "read_exif", args: { path: "/a.jpg" }, start: 1, end: null, ok: null }]);
    await expect(invoke("list_images", { folderPath: "/x" })).rejects.toBe("Folder not found");
    release({ image_width: 4000, thumb: "x".repeat(500) });
    await pending;
    expect(record[0]).toMatchObject({ end: 4, ok: true, answer: { image_width: 4000, thumb: `${"x".repeat(120)}…(500)` } });
    expect(record[1]).toMatchObject({ name: "list_images", ok: false, error: "Folder not found" });
  });

  it("withholds the georeferencing token but records that there was none", async () => {
    const record: CommandCall[] = [];
    let answer: string | null = "tok-secret";
    const inner = (<T,>() => Promise.resolve(answer as T)) as Parameters<typeof recordingInvoke>[0];
    const invoke = recordingInvoke(inner, record, () => 0);
    expect(await invoke("georef_token")).toBe("tok-secret");
    answer = null;
    await invoke("georef_token");
    expect(record.map((r) => r.answer)).toEqual(["(withheld)", null]);
    expect(JSON.stringify(record)).not.toContain("tok-secret");
  });

  it("keeps nothing outside test builds", () => {
    const w = { console } as unknown as Window;
    expect(installTestRecord(false, w)).toBeNull();
    expect(w.__velmorantCommands).toBeUndefined();
  });
});
