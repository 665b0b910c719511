// Output names and folders of an export. The date tokens are read once per
// run, so every name of a run (and the dialog's preview line) agrees even
// when the run crosses a minute.

export interface DateTokens {
  /** yyyymmdd, local time. */
  date: string;
  /** HHMM on the 24-hour clock, local time. */
  time: string;
}

const two = (n: number) => String(n).padStart(2, "0");

export function dateTokens(now: Date): DateTokens {
  return {
    date: `${String(now.getFullYear()).padStart(4, "0")}${two(now.getMonth() + 1)}${two(now.getDate())}`,
    time: `${two(now.getHours())}${two(now.getMinutes())}`,
  };
}

/** The file name after the last "/" ("\" is an ordinary name character on this system). */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** The folder of a photo: the path up to its last "/". */
export function photoFolder(path: string): string {
  const at = path.lastIndexOf("/");
  if (at < 0) return "";
  return at === 0 ? "/" : path.slice(0, at);
}

export type ExportFormat = "jpeg" | "png";

/** The name's stem: the file name without its last extension ("image" when nothing is left), "_DNG" for a DNG. */
export function outputStem(sourcePath: string): string {
  const name = baseName(sourcePath);
  const dot = name.lastIndexOf(".");
  const stem = dot >= 0 ? name.slice(0, dot) : name;
  const ext = dot >= 0 ? name.slice(dot + 1) : "";
  return (stem === "" ? "image" : stem) + (ext.toLowerCase() === "dng" ? "_DNG" : "");
}

/**
 * The file name of the photo at `index` (from 0) of a request. Only the four
 * tokens are replaced; whatever else the pattern holds is the native side's
 * to accept or refuse.
 */
export function exportOutputName(pattern: string, sourcePath: string, index: number, format: ExportFormat, tokens: DateTokens): string {
  const name = pattern
    .replaceAll("{original}", outputStem(sourcePath))
    .replaceAll("{n}", String(index + 1).padStart(3, "0"))
    .replaceAll("{date}", tokens.date)
    .replaceAll("{time}", tokens.time);
  return `${name}.${format === "png" ? "png" : "jpg"}`;
}

export interface OutputLocation {
  sameFolder: boolean;
  outputDir: string;
  subfolder: string;
}

export function exportOutputFolder(location: OutputLocation, sourcePath: string): string {
  const folder = location.sameFolder ? photoFolder(sourcePath) : location.outputDir;
  return location.subfolder !== "" ? `${folder}/${location.subfolder}` : folder;
}

export type ExistingFiles = "rename" | "overwrite" | "skip";

/** "name_3.jpg": the number before the extension, as the native rename numbers taken names. */
export function numberedName(fileName: string, n: number): string {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? `${fileName}_${n}` : `${fileName.slice(0, dot)}_${n}${fileName.slice(dot)}`;
}

/**
 * Two photos of one request never write one file. Under "rename" the native
 * side reserves each name exclusively, so nothing changes here; under
 * "overwrite" and "skip" the second photo would silently replace (or be
 * skipped for) the first one's output. There a name already given to an
 * earlier photo in the same folder takes the first "_1", "_2"… that no photo
 * of the request uses, so a photo whose own name is unique keeps it.
 */
export function distinctOutputNames(
  outputs: readonly { dir: string; name: string }[],
  policy: ExistingFiles,
): string[] {
  if (policy === "rename") return outputs.map((o) => o.name);
  const key = (dir: string, name: string) => `${dir}\u0000${name}`;
  const planned = new Set(outputs.map((o) => key(o.dir, o.name)));
  const given = new Set<string>();
  return outputs.map((o) => {
    let name = o.name;
    if (given.has(key(o.dir, name))) {
      for (let n = 1; ; n++) {
        const candidate = numberedName(o.name, n);
        const k = key(o.dir, candidate);
        if (!planned.has(k) && !given.has(k)) {
          name = candidate;
          break;
        }
      }
    }
    given.add(key(o.dir, name));
    return name;
  });
}
