// The canonical text decides whether a photo's state changed since it was read:
// the document without `source`, `meta.updatedAt` and `meta.appVersion`, every
// object's keys sorted by UTF-16 code units, written compactly. The Auto POI
// run's `fileUpdatedAt` is left out as well: the writer sets it to
// `meta.updatedAt`, so it would make every save look like a change. A text that
// is not JSON compares as itself.
import { copyRecord, isRecord, parseJson, removeKey, writeJson } from "./json";
import { serializeSidecar } from "./serialize";
import type { SidecarDocument } from "./types";

export function canonicalText(text: string): string {
  const json = parseJson(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
  if (!json.ok) return text;
  if (!isRecord(json.value)) return writeJson(json.value, { indent: "", sortKeys: true }) ?? text;
  const root = copyRecord(json.value);
  removeKey(root, "source");
  if (isRecord(root.meta)) {
    const meta = copyRecord(root.meta);
    removeKey(meta, "updatedAt");
    removeKey(meta, "appVersion");
    root.meta = meta;
  }
  if (isRecord(root.edit) && isRecord(root.edit.autoPoiRun)) {
    const edit = copyRecord(root.edit);
    const run = copyRecord(root.edit.autoPoiRun);
    removeKey(run, "fileUpdatedAt");
    edit.autoPoiRun = run;
    root.edit = edit;
  }
  return writeJson(root, { indent: "", sortKeys: true }) ?? text;
}

export function canonicalDocumentText(doc: SidecarDocument): string {
  return canonicalText(serializeSidecar(doc));
}
