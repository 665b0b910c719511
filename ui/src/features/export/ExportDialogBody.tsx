// The body of "Export Images": presets, the photos to export, file
// settings, sizing, the destination, naming, and the footer with the button
// that starts the run.
import { useEffect, useState, type ReactNode } from "react";
import { Checkbox, Dialog, Switch } from "radix-ui";
import { Check, ChevronDown, ChevronRight } from "lucide-react";
import { Hint } from "../../components/Hint";
import { pictureSize } from "../../domain/exif";
import { hasEdits } from "../../domain/photoEdit";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { exportBlockedText, useSidecarFolder } from "../../state/sidecarFolder";
import { useDialogs } from "../../state/dialogs";
import { dateTokens, exportOutputName } from "./naming";
import { allPresets, changeDestination, changeSettings, deleteUserPreset, selectPreset, useExport } from "./store";
import { runTargets } from "./run";
import { exportPorts, startExport } from "./session";
import { SavePresetDialog } from "./SavePresetDialog";
import { DEFAULT_PATTERN, SIZE_FALLBACKS, pixelsOr, type ExportScope, type SizeMode } from "./settings";
import type { ExportPreset } from "./presets";

export const TRANSPARENT_NOTE =
  "Overlays only, no photo — exports a transparent PNG you can drop over your original as a layer in Photoshop or Lightroom.";
const SAMPLE_SOURCE = "DJI_20251206_0001.JPG";

export const photosText = (n: number) => `${n} photo${n === 1 ? "" : "s"}`;

export function exportButtonText(busy: boolean, n: number): string {
  if (busy) return "Exporting...";
  return n > 1 ? `Export ${n}` : "Export";
}

function Section(props: { title: string; children: ReactNode; foldable?: boolean }) {
  const [open, setOpen] = useState(true);
  const id = props.title.toLowerCase().replace(/[^a-z]+/g, "-");
  return (
    <section className="export-section" data-testid={`export-section-${id}`}>
      {props.foldable ? (
        <button type="button" className="export-section-header" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
          {props.title}
        </button>
      ) : (
        <h3 className="export-section-header">{props.title}</h3>
      )}
      {open && <div className="export-section-body">{props.children}</div>}
    </section>
  );
}

function Radio(props: { name: string; checked: boolean; onChange(): void; children: ReactNode; testid?: string }) {
  return (
    <label className="export-radio" data-testid={props.testid}>
      <input type="radio" name={props.name} checked={props.checked} onChange={props.onChange} />
      {props.children}
    </label>
  );
}

/** A whole-pixel field: what is typed shows as typed; the setting takes the field rule at once. */
function PixelField(props: { value: number; fallback: number; disabled: boolean; label: string; onChange(v: number): void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      className="export-number"
      aria-label={props.label}
      min={1}
      step={1}
      disabled={props.disabled}
      value={draft ?? String(props.value)}
      onChange={(e) => {
        setDraft(e.target.value);
        props.onChange(pixelsOr(e.target.value, props.fallback));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

function PresetButton(props: { preset: ExportPreset; selected: boolean }) {
  const { preset } = props;
  const button = (
    <button
      type="button"
      className={`export-preset${props.selected ? " is-selected" : ""}`}
      data-preset-id={preset.id}
      aria-pressed={props.selected}
      onClick={() => selectPreset(preset)}
      onContextMenu={(e) => {
        if (preset.isBuiltIn) return;
        e.preventDefault();
        void exportPorts()
          .confirm(`Are you sure you want to delete "${preset.name}"?`, {
            title: "Delete Export Preset",
            okLabel: "Delete",
            cancelLabel: "Cancel",
          })
          .then((yes) => {
            if (yes) deleteUserPreset(preset.id);
          });
      }}
    >
      {preset.name}
    </button>
  );
  return preset.isBuiltIn ? button : <Hint text={`${preset.name} (right-click to delete)`}>{button}</Hint>;
}

export function ExportDialogBody() {
  const state = useExport();
  const { settings: s, busy } = state;
  const photos = usePhotos((p) => p.photos);
  const project = useProject();
  const sidecars = useSidecarFolder();
  const [saveOpen, setSaveOpen] = useState(false);

  const selectedCount = project.selected.length;
  useEffect(() => {
    if (s.scope === "selected" && selectedCount < 2) changeDestination({ scope: "current" });
  }, [s.scope, selectedCount]);

  const editedCount = photos.filter((p) => hasEdits(project.edits[p.path])).length;
  const { paths, waiting } = runTargets();
  const blocked = waiting
    ? exportBlockedText(sidecars, s.scope === "edited" ? photos.map((p) => p.path) : paths)
    : null;
  const noDestination = !s.sameFolder && s.outputDir === "";
  const count = paths.length;
  const shownExif = photos.find((p) => p.path === project.shown)?.exif;
  // The pixels the picture has, which the export's "Original" gives: a resized
  // copy may declare a larger size in its EXIF.
  const picture = pictureSize(shownExif);
  const original = picture ? ` (${picture.width} × ${picture.height})` : "";
  const previewName = exportOutputName(s.namingPattern, SAMPLE_SOURCE, 0, s.format, dateTokens(new Date()));

  const scopes: [ExportScope, string, number][] = [
    ["current", "Current", 1],
    ["edited", "Edited", editedCount],
    ["all", "All", photos.length],
  ];
  if (selectedCount >= 2) scopes.push(["selected", "Selected", selectedCount]);

  const sizeRow = (mode: SizeMode, label: string, field: ReactNode) => (
    <div className="export-size-row">
      <Radio name="export-size" checked={s.sizeMode === mode} onChange={() => changeSettings({ sizeMode: mode })} testid={`export-size-${mode}`}>
        {label}
      </Radio>
      {field}
    </div>
  );

  return (
    <>
      <div className="dialog-body export-body">
        <Section title="PRESETS">
          <div className="export-presets">
            {allPresets(state).map((p) => (
              <PresetButton key={p.id} preset={p} selected={state.selectedPresetId === p.id} />
            ))}
          </div>
          <button type="button" className="link-button export-save-preset" onClick={() => setSaveOpen(true)}>
            + Save Current Settings
          </button>
        </Section>

        <Section title="IMAGES TO EXPORT">
          <div className="export-row" role="radiogroup">
            {scopes.map(([id, label, n]) => (
              <Radio key={id} name="export-scope" checked={s.scope === id} onChange={() => changeDestination({ scope: id })} testid={`export-scope-${id}`}>
                {label} <span className="muted">({n})</span>
              </Radio>
            ))}
          </div>
        </Section>

        <Section title="FILE SETTINGS" foldable>
          <div className="export-field-label">Format</div>
          <div className="segmented" role="radiogroup">
            {(
              [
                ["JPEG", s.format === "jpeg", { format: "jpeg", transparent: false }],
                ["PNG", s.format === "png" && !s.transparent, { format: "png", transparent: false }],
                ["Transparent PNG", s.format === "png" && s.transparent, { format: "png", transparent: true }],
              ] as const
            ).map(([label, on, patch]) => (
              <button
                key={label}
                type="button"
                role="radio"
                aria-checked={on}
                className="segmented-item"
                data-state={on ? "on" : "off"}
                onClick={() => changeSettings(patch)}
              >
                {label}
              </button>
            ))}
          </div>
          {s.format === "jpeg" && (
            <label className="export-quality">
              <span>
                Quality: <span data-testid="export-quality-value">{s.quality}%</span>
              </span>
              <input
                type="range"
                min={50}
                max={100}
                step={5}
                value={s.quality}
                aria-label="Quality"
                onChange={(e) => changeSettings({ quality: Number(e.target.value) })}
              />
            </label>
          )}
          {s.format === "png" && s.transparent && <p className="export-note">{TRANSPARENT_NOTE}</p>}
        </Section>

        <Section title="IMAGE SIZING" foldable>
          {sizeRow("original", `Original resolution${original}`, null)}
          {sizeRow(
            "long_edge",
            "Long edge:",
            <PixelField label="Long edge" value={s.longEdge} fallback={SIZE_FALLBACKS.longEdge} disabled={s.sizeMode !== "long_edge"} onChange={(v) => changeSettings({ longEdge: v })} />,
          )}
          {sizeRow(
            "short_edge",
            "Short edge:",
            <PixelField label="Short edge" value={s.shortEdge} fallback={SIZE_FALLBACKS.shortEdge} disabled={s.sizeMode !== "short_edge"} onChange={(v) => changeSettings({ shortEdge: v })} />,
          )}
          {sizeRow(
            "dimensions",
            "Dimensions:",
            <>
              <PixelField label="Width" value={s.width} fallback={SIZE_FALLBACKS.width} disabled={s.sizeMode !== "dimensions"} onChange={(v) => changeSettings({ width: v })} />
              <span className="muted">×</span>
              <PixelField label="Height" value={s.height} fallback={SIZE_FALLBACKS.height} disabled={s.sizeMode !== "dimensions"} onChange={(v) => changeSettings({ height: v })} />
            </>,
          )}
          <label className="check-row">
            <Checkbox.Root
              className="checkbox"
              checked={s.dontEnlarge}
              onCheckedChange={(c) => changeSettings({ dontEnlarge: c === true })}
              data-testid="export-dont-enlarge"
            >
              <Checkbox.Indicator>
                <Check size={12} strokeWidth={3} />
              </Checkbox.Indicator>
            </Checkbox.Root>
            Don't enlarge
          </label>
        </Section>

        <Section title="OUTPUT LOCATION" foldable>
          <div className="export-field-label">Destination Folder</div>
          <label className="check-row">
            <Switch.Root
              className="switch"
              checked={s.sameFolder}
              onCheckedChange={(c) => changeDestination({ sameFolder: c })}
              data-testid="export-same-folder"
            >
              <Switch.Thumb className="switch-thumb" />
            </Switch.Root>
            Same folder as original photo
          </label>
          {!s.sameFolder && (
            <div className="export-row">
              <input className="export-text export-folder" readOnly value={s.outputDir} placeholder="Select a folder..." data-testid="export-folder" />
              <button
                type="button"
                className="btn"
                onClick={() =>
                  void exportPorts()
                    .pickExportFolder()
                    .then((dir) => {
                      if (dir) changeDestination({ outputDir: dir });
                    })
                    .catch((e: unknown) => console.warn("[Export] folder picker failed:", e))
                }
              >
                Browse
              </button>
            </div>
          )}
          <div className="export-field-label">
            Subfolder <span className="muted">(optional)</span>
          </div>
          <input
            className="export-text"
            value={s.subfolder}
            data-testid="export-subfolder"
            onChange={(e) => changeSettings({ subfolder: e.target.value })}
          />
          <div className="export-field-label">Existing Files</div>
          <div className="export-row" role="radiogroup">
            {(
              [
                ["rename", "Rename (add suffix)"],
                ["overwrite", "Overwrite"],
                ["skip", "Skip"],
              ] as const
            ).map(([id, label]) => (
              <Radio key={id} name="export-existing" checked={s.existingFiles === id} onChange={() => changeSettings({ existingFiles: id })} testid={`export-existing-${id}`}>
                {label}
              </Radio>
            ))}
          </div>
        </Section>

        <Section title="FILE NAMING" foldable>
          <div className="export-field-label">Naming Pattern</div>
          <input
            className="export-text"
            value={s.namingPattern}
            placeholder={DEFAULT_PATTERN}
            data-testid="export-pattern"
            onChange={(e) => changeSettings({ namingPattern: e.target.value })}
          />
          <div className="export-preview-name">
            <span className="muted">PREVIEW: </span>
            <span data-testid="export-name-preview">
              {s.subfolder !== "" ? `${s.subfolder}/` : ""}
              {previewName}
            </span>
          </div>
          <div className="export-token-key muted">
            <span><code>{"{original}"}</code> filename</span>
            <span><code>{"{n}"}</code> sequence</span>
            <span><code>{"{date}"}</code> today</span>
            <span><code>{"{time}"}</code> now</span>
          </div>
        </Section>
      </div>
      <div className="dialog-footer export-footer">
        <span className="muted" data-testid="export-count">{photosText(count)}</span>
        {blocked && <span className="export-waiting" data-testid="export-waiting">{blocked}</span>}
        <span className="spacer" />
        <Dialog.Close asChild>
          <button type="button" className="btn" disabled={busy}>
            Cancel
          </button>
        </Dialog.Close>
        <button
          type="button"
          className="btn btn-primary"
          data-testid="export-run"
          data-autofocus
          disabled={busy || noDestination || count === 0 || waiting}
          onClick={() => void startExport()}
        >
          {exportButtonText(busy, count)}
        </button>
      </div>
      <SavePresetDialog open={saveOpen} onOpenChange={setSaveOpen} />
    </>
  );
}

/** Opens "Export Images" (the top bar's button and the shortcuts do it too). */
export function openExportDialog() {
  useDialogs.setState({ exportDialog: true });
}
