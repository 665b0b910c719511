// "Save Style Preset" / "Update Profile": the name, a preview label, and
// what to save with the value each item would write.
import { Check, Download } from "lucide-react";
import { Checkbox, Dialog } from "radix-ui";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Hint } from "../../components/Hint";
import { useOpenMark } from "./useOpenMark";
import { backgroundOpacity, colourWithOpacity, fullLabelStyle, labelColours, labelFont } from "../preview";
import type { Profile } from "./profileRecord";
import { addProfile, fullSelection, replaceProfile, type SaveItem, type SaveSelection } from "./saving";
import { profileSession, type StarredRow } from "./session";
import { initialTicks } from "./starred";
import { storeProfiles, useProfiles } from "./store";
import {
  boundaryValue,
  distanceValue,
  EXPORT_TOOLTIP,
  fontValue,
  keptValue,
  NO_FAVORITES,
  NONE_NEARBY,
  poisValue,
  SHOW_ALL,
  SHOW_NEARBY,
  UPDATE_TEXT,
} from "./tabTexts";

export const SAVE_DIALOG = "profileSave";

function PreviewLabel(props: { name: string }) {
  const raw = profileSession()?.labelStyle() ?? null;
  const s = fullLabelStyle(raw);
  const c = labelColours(s);
  const radius = s.shape === "pill" ? 999 : s.shape === "square" ? 0 : 6;
  return (
    <div className="pf-preview">
      <span
        className="pf-preview-label"
        data-testid="profile-preview-label"
        style={{
          padding: "5px 11px",
          borderRadius: radius,
          background: colourWithOpacity(c.bg, backgroundOpacity(s)),
          color: c.text,
          opacity: s.opacity,
          fontFamily: labelFont(s.fontId).family,
          fontSize: 14,
          border: (s.borderWidth ?? 0) > 0 ? `${s.borderWidth}px solid ${c.border}` : undefined,
        }}
      >
        {props.name.trim() || "Sample Label"}
      </span>
    </div>
  );
}

function Tick(props: { checked: boolean; disabled?: boolean; onChange?(v: boolean): void; testId: string; label: ReactNode; value?: ReactNode }) {
  return (
    <label className="check-row">
      <span className="pf-check">
        <Checkbox.Root
          className="checkbox"
          checked={props.checked}
          disabled={props.disabled}
          onCheckedChange={(c) => props.onChange?.(c === true)}
          data-testid={props.testId}
        >
          <Checkbox.Indicator>
            <Check size={12} strokeWidth={3} />
          </Checkbox.Indicator>
        </Checkbox.Root>
        {props.label}
      </span>
      {props.value !== undefined && <span className="pf-value" data-testid={`${props.testId}-value`}>{props.value}</span>}
    </label>
  );
}

interface Starred {
  rows: StarredRow[];
  note: string;
}

function StarredList(props: { starred: Starred | null; ticked: ReadonlySet<string>; showAll: boolean; onShowAll(v: boolean): void; onTick(key: string, on: boolean): void }) {
  const st = props.starred;
  if (!st) return null;
  const far = st.rows.some((r) => !r.near);
  const rows = props.showAll ? st.rows : st.rows.filter((r) => r.near);
  return (
    <div className="pf-starred" data-testid="profile-starred">
      {st.rows.length === 0 ? (
        <p className="muted">{NO_FAVORITES}</p>
      ) : rows.length === 0 ? (
        <p className="muted">{NONE_NEARBY}</p>
      ) : (
        <ul>
          {rows.map((r) => (
            <li key={r.key}>
              <Tick
                checked={props.ticked.has(r.key)}
                onChange={(v) => props.onTick(r.key, v)}
                testId="profile-starred-item"
                label={r.name}
                value={r.distanceText ?? undefined}
              />
            </li>
          ))}
        </ul>
      )}
      {far && (
        <button type="button" className="pf-link" data-testid="profile-starred-toggle" onClick={() => props.onShowAll(!props.showAll)}>
          {props.showAll ? SHOW_NEARBY : SHOW_ALL}
        </button>
      )}
      {st.rows.length > 0 && <p className="pf-note">{st.note}</p>}
    </div>
  );
}

function DialogBody(props: { stored: Profile | null }) {
  const session = profileSession();
  const stored = props.stored;
  const [name, setName] = useState(stored?.name ?? "");
  const [sel, setSel] = useState<SaveSelection>(fullSelection);
  const [starred, setStarred] = useState<Starred | null>(null);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const [showAll, setShowAll] = useState(false);
  const captured = useMemo(() => session?.capture() ?? null, [session]);

  useEffect(() => {
    let live = true;
    void session?.starred().then((r) => {
      if (!live) return;
      const start = initialTicks(r.rows, stored?.favoritePoiIds, r.enabled);
      setStarred({ rows: r.rows, note: r.note });
      setTicked(start.ticked);
      setShowAll(start.showAll);
    });
    return () => {
      live = false;
    };
  }, [session, stored]);

  if (!session || !captured) return null;
  const { look, places } = captured;
  const storedText = (v: unknown) => (typeof v === "string" ? v : null);
  const fontId = typeof look.labelStyle.fontId === "string" ? look.labelStyle.fontId : "bundled:inter";
  const savedFontName = typeof look.labelStyle.fontName === "string" ? look.labelStyle.fontName : undefined;
  const logo = look.logoId === null ? "None" : (session.logoName(look.logoId) ?? "Logo");
  const storedBoundary = stored?.boundaryStyle as Parameters<typeof boundaryValue>[0] | undefined;
  const storedPreset = storedText(stored?.exportPresetId);
  const presetNow = look.exportPresetId === null ? null : (session.presetName(look.exportPresetId) ?? "Not on this computer");
  const presetStored = storedPreset === null ? null : (session.presetName(storedPreset) ?? "Not on this computer");
  const textFont = look.textStyle ? (look.textStyle.fontName ?? labelFont(look.textStyle.fontId).name ?? "Inter") : null;
  const storedTextFont = stored?.boundaryTextStyle
    ? storedText(stored.boundaryTextStyle.fontName) ?? labelFont(storedText(stored.boundaryTextStyle.fontId)).name
    : null;
  const set = (k: SaveItem) => (v: boolean) => setSel((s) => ({ ...s, [k]: v }));
  const canSave = name.trim() !== "";

  const save = () => {
    if (!canSave) return;
    const dialog = useProfiles.getState().dialog;
    const items = useProfiles.getState().items;
    const req = { name, selection: sel, current: look, starred: [...ticked], now: session.now() };
    const out = dialog?.mode === "update" ? replaceProfile(items, dialog.id, req) : addProfile(items, req);
    // A full list refuses a new profile without a word: the button already says so.
    if (!out.ok) return;
    storeProfiles(out.list);
    useProfiles.setState({ dialog: null, list: "custom" });
  };

  return (
    <>
      <div className="dialog-body">
        {stored && <p className="pf-update-text">{UPDATE_TEXT}</p>}
        <div className="pf-section">
          <h3 className="panel-heading">PROFILE NAME</h3>
          <input
            className="pf-field"
            value={name}
            placeholder="My Custom Style"
            autoFocus
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                save();
              }
            }}
            data-testid="profile-name"
          />
        </div>
        <div className="pf-section">
          <h3 className="panel-heading">PREVIEW</h3>
          <PreviewLabel name={name} />
        </div>
        <div className="pf-section">
          <h3 className="panel-heading">WHAT TO SAVE</h3>
          <div className="pf-items">
            <Tick checked disabled testId="profile-item-style" label="Label & anchor style" />
            <Tick checked={sel.font} onChange={set("font")} testId="profile-item-font" label="Font" value={fontValue(session.fontName(fontId), savedFontName)} />
            <Tick checked={sel.logo} onChange={set("logo")} testId="profile-item-logo" label="Logo" value={logo} />
            <Tick checked={sel.textStyle} onChange={set("textStyle")} testId="profile-item-text" label="Text style" value={keptValue(textFont, storedTextFont)} />
            <Tick
              checked={sel.boundaryStyle}
              onChange={set("boundaryStyle")}
              testId="profile-item-boundary"
              label="Boundary style"
              value={keptValue(look.boundaryStyle ? boundaryValue(look.boundaryStyle) : null, storedBoundary?.stroke ? boundaryValue(storedBoundary) : null)}
            />
            <Tick checked={sel.exportPreset} onChange={set("exportPreset")} testId="profile-item-preset" label="Export preset" value={keptValue(presetNow, presetStored)} />
            <Tick checked={sel.distance} onChange={set("distance")} testId="profile-item-distance" label="Distances" value={distanceValue(look.distance)} />
            <Tick
              checked={sel.pois}
              onChange={set("pois")}
              testId="profile-item-pois"
              label="POIs"
              value={poisValue({ count: places.pois.length, total: places.total, cannotKeep: places.cannotKeep }, stored?.pois?.length || null)}
            />
            <Tick checked={sel.starredPois} onChange={set("starredPois")} testId="profile-item-starred" label="Starred POIs" value={`${ticked.size} selected`} />
          </div>
          {sel.starredPois && (
            <StarredList
              starred={starred}
              ticked={ticked}
              showAll={showAll}
              onShowAll={setShowAll}
              onTick={(key, on) =>
                setTicked((t) => {
                  const next = new Set(t);
                  if (on) next.add(key);
                  else next.delete(key);
                  return next;
                })
              }
            />
          )}
        </div>
      </div>
      <div className="dialog-footer">
        {stored && (
          <Hint text={EXPORT_TOOLTIP}>
            <button
              type="button"
              className="btn pf-footer-start"
              data-testid="profile-export"
              onClick={() => {
                useProfiles.setState({ dialog: null });
                session.exportProfile(stored);
              }}
            >
              <Download size={14} /> Export
            </button>
          </Hint>
        )}
        <Dialog.Close asChild>
          <button type="button" className="btn" data-testid="profile-cancel">
            Cancel
          </button>
        </Dialog.Close>
        <button type="button" className="btn btn-primary" disabled={!canSave} onClick={save} data-testid="profile-confirm">
          {stored ? "Update Profile" : "Save Preset"}
        </button>
      </div>
    </>
  );
}

export function SaveProfileDialog() {
  const dialog = useProfiles((s) => s.dialog);
  const items = useProfiles((s) => s.items);
  const stored = dialog?.mode === "update" ? (items.find((p) => p.id === dialog.id) ?? null) : null;
  const open = dialog !== null && (dialog.mode === "new" || stored !== null);
  useOpenMark(SAVE_DIALOG, open);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && useProfiles.setState({ dialog: null })}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog pf-dialog" data-testid="profile-save-dialog" aria-describedby={undefined}>
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">{stored ? "Update Profile" : "Save Style Preset"}</Dialog.Title>
          </div>
          {open && <DialogBody key={stored?.id ?? "new"} stored={stored} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}


