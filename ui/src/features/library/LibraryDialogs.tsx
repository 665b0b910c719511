// "Font Library", "Logo Library", "Import library" and "Profile conflicts".
// Each dialog's fields and pending confirmations live in its content, which
// unmounts on closing, so a dialog opened again starts clean.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Dialog } from "radix-ui";
import { FileUp, ImagePlus, Type } from "lucide-react";
import { focusPrimary } from "../../components/dialogFocus";
import { setOtherDialog, useDialogs } from "../../state/dialogs";
import {
  closeAssetLibrary,
  FONT_LIBRARY_DIALOG,
  LOGO_LIBRARY_DIALOG,
  useFontLibrary,
  useLogoLibrary,
  type ListedFont,
  type LogoEntry,
} from "../../state/libraries";
import { IMPORT_ITEMS, importCounts, type ImportItem, type ImportSelection } from "./bundles";
import type { ConflictChoice, ProfileConflict } from "./importMerge";
import { libraryOps, useImportState } from "./session";
import "./library.css";

export const FONT_NOTE = "TTF / OTF only · double-click a name to rename";
export const LOGO_NOTE = "PNG only · transparent background recommended · ≥ 1024 px on the longest side · double-click a name to rename";
export const IMPORT_SENTENCE = "Choose what to bring in. Items merge with what you have (no duplicates); nothing is deleted.";
const ITEM_LABELS: Record<ImportItem, string> = {
  profiles: "Profiles",
  favorites: "Favorites",
  exportPresets: "Export presets",
  logos: "Logos",
  fonts: "Fonts",
};

/** The local short date of a time in seconds: numeric year, short month name, numeric day. */
export function addedDate(seconds: number): string {
  return new Date(seconds * 1000).toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" });
}

/** A name that a double-click turns into a field; leaving it renames when the trimmed text is new. */
function EditableName(props: { name: string; testid: string; onRename(name: string): void }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(props.name);
  const cancelled = useRef(false);
  if (!editing)
    return (
      <span
        className="lib-name"
        data-testid={props.testid}
        title="Double-click to rename"
        onDoubleClick={() => {
          cancelled.current = false;
          setText(props.name);
          setEditing(true);
        }}
      >
        {props.name}
      </span>
    );
  return (
    <input
      className="lib-name-field"
      data-testid={`${props.testid}-field`}
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
        else if (e.key === "Escape") {
          e.preventDefault();
          cancelled.current = true;
          setEditing(false);
        }
      }}
      onBlur={() => {
        setEditing(false);
        const t = text.trim();
        if (!cancelled.current && t !== "" && t !== props.name) props.onRename(t);
      }}
    />
  );
}

function DeleteButton(props: { onConfirm(): void; testid: string }) {
  const [asking, setAsking] = useState(false);
  if (!asking)
    return (
      <button type="button" className="btn btn-ghost lib-delete" data-testid={`${props.testid}-delete`} onClick={() => setAsking(true)}>
        Delete
      </button>
    );
  return (
    <span className="lib-confirm">
      <button
        type="button"
        className="btn lib-danger"
        data-testid={`${props.testid}-confirm`}
        onClick={() => {
          setAsking(false);
          props.onConfirm();
        }}
      >
        Confirm
      </button>
      <button type="button" className="btn btn-ghost" data-testid={`${props.testid}-cancel`} onClick={() => setAsking(false)}>
        Cancel
      </button>
    </span>
  );
}

function LibraryFrame(props: { name: string; title: ReactNode; testid: string; width: number; children: ReactNode }) {
  const open = useDialogs((d) => !!d.others[props.name]);
  const kind = props.name === FONT_LIBRARY_DIALOG ? "fonts" : "logos";
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && closeAssetLibrary(kind)}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog lib-dialog"
          style={{ width: props.width }}
          data-testid={props.testid}
          aria-describedby={undefined}
          onOpenAutoFocus={focusPrimary}
          // Escape in a name field cancels the rename only.
          onEscapeKeyDown={(e) => {
            if (document.activeElement?.classList.contains("lib-name-field")) e.preventDefault();
          }}
        >
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">{props.title}</Dialog.Title>
          </div>
          {props.children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function FontRow(props: { font: ListedFont }) {
  const f = props.font;
  const ops = libraryOps();
  return (
    <li className="lib-row" data-testid="font-row" data-id={f.id}>
      <div className="lib-row-main">
        <EditableName name={f.name} testid="font-name" onRename={(n) => void ops?.fonts.renameFont(f.id, n)} />
        <div className="lib-meta muted">
          Family: {f.family} · Added {addedDate(f.addedAt)}
        </div>
        {/* No tracking note: the canvas and the export track "trak" fonts alike in this web view
            (the widths agree to layout precision), so `previewTracking` is listed but not shown. */}
      </div>
      <DeleteButton testid="font" onConfirm={() => void ops?.fonts.deleteFont(f.id)} />
    </li>
  );
}

export function FontLibraryDialog() {
  return (
    <LibraryFrame name={FONT_LIBRARY_DIALOG} title={<><Type size={17} /> Font Library</>} testid="font-library" width={560}>
      <FontLibraryBody />
    </LibraryFrame>
  );
}

function FontLibraryBody() {
  const { customFonts, isLoading } = useFontLibrary();
  const [adding, setAdding] = useState(false);
  const add = async () => {
    setAdding(true);
    await libraryOps()?.fonts.addFont();
    setAdding(false);
  };
  return (
    <>
      <div className="dialog-body">
        <p className="muted lib-note">{FONT_NOTE}</p>
        {isLoading && customFonts.length === 0 ? (
          <p className="muted">Loading…</p>
        ) : customFonts.length === 0 ? (
          <p className="muted lib-empty">No custom fonts yet. Add your first one below.</p>
        ) : (
          <ul className="lib-list">
            {customFonts.map((f) => (
              <FontRow key={f.id} font={f} />
            ))}
          </ul>
        )}
        <button type="button" className="btn lib-add" data-testid="font-add" disabled={adding} onClick={() => void add()}>
          <FileUp size={14} /> Add new font (TTF or OTF)
        </button>
      </div>
      <div className="dialog-footer">
        <Dialog.Close asChild>
          <button type="button" className="btn" data-autofocus>
            Close
          </button>
        </Dialog.Close>
      </div>
    </>
  );
}

function LogoRow(props: { logo: LogoEntry; isDefault: boolean }) {
  const l = props.logo;
  const url = useLogoLibrary((s) => s.dataUrls[l.id]);
  const ops = libraryOps();
  useEffect(() => void ops?.logos.getDataUrl(l.id), [ops, l.id]);
  return (
    <li className="lib-row" data-testid="logo-row" data-id={l.id}>
      <div className="lib-logo-box" data-testid="logo-preview">
        {url && <img src={url} alt="" draggable={false} />}
      </div>
      <div className="lib-row-main">
        <span className="lib-name-line">
          <EditableName name={l.name} testid="logo-name" onRename={(n) => void ops?.logos.renameLogo(l.id, n)} />
          {props.isDefault && (
            <span className="lib-badge" data-testid="logo-default">
              Default
            </span>
          )}
        </span>
        <div className="lib-meta muted">Added {addedDate(l.addedAt)}</div>
      </div>
      <span className="lib-actions">
        {!props.isDefault && (
          <button type="button" className="btn btn-ghost" data-testid="logo-set-default" onClick={() => ops?.logos.setDefaultLogoId(l.id)}>
            Set as default
          </button>
        )}
        <DeleteButton testid="logo" onConfirm={() => void ops?.logos.deleteLogo(l.id)} />
      </span>
    </li>
  );
}

export function LogoLibraryDialog() {
  return (
    <LibraryFrame name={LOGO_LIBRARY_DIALOG} title={<><ImagePlus size={17} /> Logo Library</>} testid="logo-library" width={560}>
      <LogoLibraryBody />
    </LibraryFrame>
  );
}

function LogoLibraryBody() {
  const { logos, isLoading, defaultLogoId } = useLogoLibrary();
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const add = async () => {
    setAdding(true);
    setError(null);
    const r = await libraryOps()?.logos.addLogo();
    setError(r?.error ?? null);
    setAdding(false);
  };
  return (
    <>
      <div className="dialog-body">
        <p className="muted lib-note">{LOGO_NOTE}</p>
        {isLoading && logos.length === 0 ? (
          <p className="muted">Loading…</p>
        ) : logos.length === 0 ? (
          <p className="muted lib-empty">No logos yet. Add your first one below.</p>
        ) : (
          <ul className="lib-list">
            {logos.map((l) => (
              <LogoRow key={l.id} logo={l} isDefault={l.id === defaultLogoId} />
            ))}
          </ul>
        )}
        <button type="button" className="btn lib-add" data-testid="logo-add" disabled={adding} onClick={() => void add()}>
          <ImagePlus size={14} /> Add new logo (PNG)
        </button>
        {error && (
          <p className="lib-error" data-testid="logo-add-error">
            {error}
          </p>
        )}
      </div>
      <div className="dialog-footer">
        <Dialog.Close asChild>
          <button type="button" className="btn" data-autofocus>
            Close
          </button>
        </Dialog.Close>
      </div>
    </>
  );
}

/** Keeps the frame's shortcuts off while a dialog of ours is open. */
function useOpenMark(name: string, open: boolean) {
  useEffect(() => {
    setOtherDialog(name, open);
    return () => setOtherDialog(name, false);
  }, [name, open]);
}

export function ImportLibraryDialog() {
  const draft = useImportState((s) => s.draft);
  useOpenMark("importLibrary", draft !== null);
  const close = () => useImportState.setState({ draft: null });
  return (
    <Dialog.Root open={draft !== null} onOpenChange={(o) => !o && !useImportState.getState().busy && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog lib-dialog" data-testid="import-library" aria-describedby={undefined} onOpenAutoFocus={focusPrimary}>
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">
              <FileUp size={17} /> Import library
            </Dialog.Title>
          </div>
          {draft && <ImportBody />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function ImportBody() {
  const draft = useImportState((s) => s.draft)!;
  const busy = useImportState((s) => s.busy);
  const counts = importCounts(draft);
  const [selection, setSelection] = useState<ImportSelection>(draft.selection);
  const run = async () => {
    const ops = libraryOps();
    if (!ops) return;
    useImportState.setState({ busy: true });
    try {
      const conflicts = await ops.bundles.importBundle(draft, selection);
      useImportState.setState({ draft: null, conflicts: conflicts.length > 0 ? conflicts : null });
    } finally {
      useImportState.setState({ busy: false });
    }
  };
  return (
    <>
      <div className="dialog-body">
        <p className="lib-sentence">{IMPORT_SENTENCE}</p>
        <div className="lib-items">
          {IMPORT_ITEMS.map((item) => (
            <label key={item} className={counts[item] === 0 ? "lib-item lib-item-off" : "lib-item"} data-testid={`import-${item}`}>
              <input
                type="checkbox"
                disabled={counts[item] === 0 || busy}
                checked={counts[item] > 0 && selection[item]}
                onChange={(e) => setSelection({ ...selection, [item]: e.target.checked })}
              />
              <span>{ITEM_LABELS[item]}</span>
              <span className="muted lib-count">({counts[item]})</span>
            </label>
          ))}
        </div>
      </div>
      <div className="dialog-footer">
        <button type="button" className="btn" disabled={busy} onClick={() => useImportState.setState({ draft: null })}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" data-testid="import-run" data-autofocus disabled={busy} onClick={() => void run()}>
          Import
        </button>
      </div>
    </>
  );
}

const CHOICES: { choice: ConflictChoice; label: string }[] = [
  { choice: "original", label: "Keep original" },
  { choice: "update", label: "Update" },
  { choice: "both", label: "Keep both" },
];

export function conflictSentence(n: number): string {
  return `${n} imported profile${n === 1 ? "" : "s"} already exist with different settings. Choose what to do.`;
}

function ChoiceButtons(props: { value: ConflictChoice | null; onChoose(c: ConflictChoice): void; testid: string }) {
  return (
    <span className="lib-choices" role="group">
      {CHOICES.map((c) => (
        <button
          key={c.choice}
          type="button"
          className={props.value === c.choice ? "btn lib-choice lib-choice-on" : "btn btn-ghost lib-choice"}
          aria-pressed={props.value === c.choice}
          data-testid={`${props.testid}-${c.choice}`}
          onClick={() => props.onChoose(c.choice)}
        >
          {c.label}
        </button>
      ))}
    </span>
  );
}

export function ProfileConflictsDialog() {
  const conflicts = useImportState((s) => s.conflicts);
  useOpenMark("profileConflicts", conflicts !== null);
  return (
    // No cancel: the dialog stays until the user applies a choice (Escape and outside clicks do nothing).
    <Dialog.Root open={conflicts !== null}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog lib-dialog"
          data-testid="profile-conflicts"
          aria-describedby={undefined}
          onOpenAutoFocus={focusPrimary}
          onEscapeKeyDown={(e) => e.preventDefault()}
          onInteractOutside={(e) => e.preventDefault()}
        >
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">Profile conflicts</Dialog.Title>
          </div>
          {conflicts && <ConflictsBody conflicts={conflicts} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function ConflictsBody(props: { conflicts: ProfileConflict[] }) {
  const [choices, setChoices] = useState<ConflictChoice[]>(props.conflicts.map((c) => c.choice));
  const all = choices.every((c) => c === choices[0]) ? choices[0]! : null;
  const apply = () => {
    libraryOps()?.bundles.resolveProfileConflicts(props.conflicts.map((c, i) => ({ ...c, choice: choices[i]! })));
    useImportState.setState({ conflicts: null });
  };
  return (
    <>
      <div className="dialog-body">
        <p className="lib-sentence" data-testid="conflicts-sentence">
          {conflictSentence(props.conflicts.length)}
        </p>
        <div className="lib-conflict lib-set-all">
          <span className="muted">Set all:</span>
          <ChoiceButtons value={all} testid="conflict-all" onChoose={(c) => setChoices(choices.map(() => c))} />
        </div>
        <ul className="lib-list">
          {props.conflicts.map((c, i) => (
            <li key={i} className="lib-conflict" data-testid="conflict-row">
              <span className="lib-name">{c.incoming.name}</span>
              <ChoiceButtons
                value={choices[i]!}
                testid="conflict"
                onChoose={(v) => setChoices(choices.map((x, j) => (j === i ? v : x)))}
              />
            </li>
          ))}
        </ul>
      </div>
      <div className="dialog-footer">
        <button type="button" className="btn btn-primary" data-testid="conflicts-apply" data-autofocus onClick={apply}>
          Apply
        </button>
      </div>
    </>
  );
}

export function LibraryDialogs() {
  return (
    <>
      <FontLibraryDialog />
      <LogoLibraryDialog />
      <ImportLibraryDialog />
      <ProfileConflictsDialog />
    </>
  );
}
