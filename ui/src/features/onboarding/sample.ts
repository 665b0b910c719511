// The sample folder shipped with the application: where it lies, which open
// folder counts as it, and opening it (never while another folder opens).

export const SAMPLE_RESOURCE = "resources/onboarding-sample";
export const LOAD_FAILED_LOG = "Failed to load onboarding sample:";

const trimmed = (p: string) => p.replace(/\/+$/, "") || "/";

/** Two folder paths name the same folder, trailing slashes aside. */
export const sameFolder = (a: string, b: string) => trimmed(a) === trimmed(b);

const parentOf = (p: string) => trimmed(p).replace(/\/[^/]*$/, "") || "/";

export function sampleFolderOf(resourceDir: string): string {
  return `${trimmed(resourceDir)}/${SAMPLE_RESOURCE}`;
}

export interface SamplePorts {
  resourceDir(): Promise<string>;
  openFolder(path: string): Promise<void>;
  /** Whether another folder is being opened right now. */
  opening(): boolean;
  /** Resolves once no folder is being opened. */
  openingEnded(): Promise<void>;
  log(...args: unknown[]): void;
}

export interface SampleFolder {
  /**
   * Whether a path is the sample folder, or a photo in it (known once the
   * resource folder has answered).
   */
  isSample(path: string): boolean;
  /** Opens the sample; rejects with the failure (already logged). */
  load(): Promise<void>;
}

export function createSampleFolder(ports: SamplePorts): SampleFolder {
  let path: string | null = null;
  // Known from the start, so that the sample counts as such however it is
  // opened (a drop of the resource folder too).
  ports.resourceDir().then(
    (dir) => void (path ??= sampleFolderOf(dir)),
    () => undefined,
  );
  return {
    isSample: (p) => path !== null && (sameFolder(p, path) || sameFolder(parentOf(p), path)),
    async load() {
      try {
        // A click while another folder opens is kept: the sample opens after it.
        while (ports.opening()) await ports.openingEnded();
        path = sampleFolderOf(await ports.resourceDir());
        await ports.openFolder(path);
      } catch (e) {
        ports.log(LOAD_FAILED_LOG, e);
        throw e;
      }
    },
  };
}
