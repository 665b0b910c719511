// "Save Export Preset": a name and a summary of what the preset will hold.
import { useState } from "react";
import { Dialog } from "radix-ui";
import { focusPrimary } from "../../components/dialogFocus";
import { formatLabel, sizeLabel } from "./settings";
import { saveCurrentAsPreset, useExport } from "./store";

export function SavePresetDialog(props: { open: boolean; onOpenChange(open: boolean): void }) {
  const s = useExport((e) => e.settings);
  const [name, setName] = useState("");
  const close = () => {
    setName("");
    props.onOpenChange(false);
  };
  const save = () => {
    if (name.trim() === "") return;
    saveCurrentAsPreset(name, Date.now());
    close();
  };
  return (
    <Dialog.Root open={props.open} onOpenChange={(o) => (o ? props.onOpenChange(true) : close())}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay save-preset-overlay" />
        <Dialog.Content className="dialog save-preset-dialog" data-testid="save-preset-dialog" aria-describedby={undefined} onOpenAutoFocus={focusPrimary}>
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">Save Export Preset</Dialog.Title>
          </div>
          <div className="dialog-body">
            <label className="export-field-label" htmlFor="export-preset-name">
              PRESET NAME
            </label>
            <input
              id="export-preset-name"
              className="export-text"
              data-autofocus
              data-testid="save-preset-name"
              placeholder="My Export Settings"
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  save();
                }
              }}
            />
            <dl className="save-preset-summary" data-testid="save-preset-summary">
              <div>
                <dt>Format: </dt>
                <dd>{s.format === "png" && s.transparent ? "Transparent PNG" : formatLabel(s)}</dd>
              </div>
              <div>
                <dt>Size: </dt>
                <dd>{sizeLabel(s)}</dd>
              </div>
              <div>
                <dt>Pattern: </dt>
                <dd>{s.namingPattern}</dd>
              </div>
            </dl>
          </div>
          <div className="dialog-footer">
            <button type="button" className="btn" onClick={close}>
              Cancel
            </button>
            <button type="button" className="btn btn-primary" disabled={name.trim() === ""} onClick={save} data-testid="save-preset-save">
              Save Preset
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
