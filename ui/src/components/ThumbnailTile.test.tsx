// The tile queues its path once when it nears the visible area; a cached
// thumbnail shows at once without queuing. jsdom has no layout, so the
// intersection observer is driven by hand.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { ThumbnailQueue } from "../domain/thumbnailQueue";
import { ThumbnailTile } from "./ThumbnailTile";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const observers: { margin: string | undefined; fire: (hit: boolean) => void; observed: number }[] = [];
class ManualObserver {
  constructor(cb: IntersectionObserverCallback, opts?: IntersectionObserverInit) {
    const entry = { margin: opts?.rootMargin, observed: 0, fire: (hit: boolean) =>
      cb([{ isIntersecting: hit } as IntersectionObserverEntry], this as unknown as IntersectionObserver) };
    observers.push(entry);
    this.entry = entry;
  }
  entry: (typeof observers)[number];
  observe() {
    this.entry.observed++;
  }
  disconnect() {}
  unobserve() {}
  takeRecords() {
    return [];
  }
}
globalThis.IntersectionObserver = ManualObserver as unknown as typeof IntersectionObserver;

afterEach(() => {
  observers.length = 0;
  document.body.innerHTML = "";
});

describe("thumbnail tile", () => {
  it("loads once near the visible area, and a cached one shows at once", async () => {
    const asked: string[] = [];
    const queue = new ThumbnailQueue({
      readThumbnail: async (p) => {
        asked.push(p);
        return `data:image/jpeg;base64,${p.length}`;
      },
      readImage: async () => null,
      assetUrl: (p) => p,
      log: () => undefined,
    });
    const host = document.createElement("div");
    document.body.appendChild(host);
    const root = createRoot(host);
    await act(async () => root.render(<ThumbnailTile path="/p/a.jpg" queue={queue} />));
    expect(observers.map((o) => [o.margin, o.observed])).toEqual([["300px", 1]]);
    expect(host.querySelector("img")).toBeNull();
    await act(async () => observers[0]!.fire(false));
    expect(asked).toEqual([]);
    await act(async () => observers[0]!.fire(true));
    expect(asked).toEqual(["/p/a.jpg"]);
    expect(host.querySelector("img")?.getAttribute("src")).toBe("data:image/jpeg;base64,8");

    const second = document.createElement("div");
    document.body.appendChild(second);
    const root2 = createRoot(second);
    await act(async () => root2.render(<ThumbnailTile path="/p/a.jpg" queue={queue} />));
    expect(observers.length).toBe(1);
    expect(second.querySelector("img")?.getAttribute("src")).toBe("data:image/jpeg;base64,8");
    act(() => {
      root.unmount();
      root2.unmount();
    });
  });
});
