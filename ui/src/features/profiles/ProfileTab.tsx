// The Profile tab's presets: the built-in "Agencies" and the user's own
// profiles, a click applying one, "Save preset" and "Reset". The style
// editor sits below it in the tab.
import { Pencil, RotateCcw, Save } from "lucide-react";
import { ToggleGroup } from "radix-ui";
import type { MouseEvent } from "react";
import { Hint } from "../../components/Hint";
import { listingFailed, LISTING_FAILED_TEXT, READING_FOLDER_TEXT, useSidecarFolder } from "../../state/sidecarFolder";
import { BUILT_IN_PROFILES } from "./builtIns";
import { MAX_PROFILES, type Profile } from "./profileRecord";
import { profileSession } from "./session";
import { deleteProfile, showProfileList, useProfiles, type ProfileList } from "./store";
import {
  APPLY_TOOLTIP,
  customLabel,
  deleteTooltip,
  EMPTY_CUSTOM,
  EMPTY_CUSTOM_HINT,
  filterProfiles,
  MAX_REACHED,
  MAX_TOOLTIP,
  noMatchText,
  SAVE_PRESET,
  SAVE_TOOLTIP,
  SEARCH_ABOVE,
  searchPlaceholder,
  sortProfiles,
  UPDATE_TOOLTIP,
} from "./tabTexts";
import "./profiles.css";

/** A small label in the profile's colours and shape. */
export function Swatch(props: { style: Record<string, unknown> }) {
  const s = props.style;
  const bg = typeof s.bgColor === "string" ? s.bgColor : "#646cff";
  const fg = typeof s.textColor === "string" ? s.textColor : "#ffffff";
  const shape = s.shape === "pill" ? "pf-swatch-pill" : s.shape === "square" ? "pf-swatch-square" : "";
  const border = typeof s.borderWidth === "number" && s.borderWidth > 0 && typeof s.borderColor === "string" ? s.borderColor : null;
  return (
    <span
      className={`pf-swatch ${shape}`}
      aria-hidden
      style={{ background: bg, boxShadow: border ? `inset 0 0 0 1.5px ${border}` : undefined }}
      data-testid="profile-swatch"
    >
      <span className="pf-swatch-text" style={{ background: fg }} />
    </span>
  );
}

function BuiltInList() {
  return (
    <div className="pf-grid" data-testid="profile-agencies">
      {BUILT_IN_PROFILES.map((p) => (
        <button
          key={p.id}
          type="button"
          className="pf-item"
          data-testid="profile-builtin"
          data-id={p.id}
          onClick={() => profileSession()?.apply(p)}
        >
          <Swatch style={p.style} />
          <span className="pf-name">{p.name}</span>
        </button>
      ))}
    </div>
  );
}

async function askDelete(e: MouseEvent, p: Profile) {
  e.preventDefault();
  const s = profileSession();
  if (s && (await s.confirmDelete(p))) deleteProfile(p.id);
}

function CustomRow(props: { profile: Profile }) {
  const p = props.profile;
  return (
    <li className="pf-row" data-testid="profile-custom" data-id={p.id} onContextMenu={(e) => void askDelete(e, p)}>
      <Hint text={APPLY_TOOLTIP}>
        <button type="button" className="pf-item pf-row-apply" data-testid="profile-apply" onClick={() => profileSession()?.apply(p)}>
          <Swatch style={p.style} />
          <Hint text={deleteTooltip(p.name)}>
            <span className="pf-name">{p.name}</span>
          </Hint>
        </button>
      </Hint>
      <Hint text={UPDATE_TOOLTIP}>
        <button
          type="button"
          className="btn btn-ghost btn-icon pf-update"
          aria-label={UPDATE_TOOLTIP}
          data-testid="profile-update"
          onClick={() => useProfiles.setState({ dialog: { mode: "update", id: p.id } })}
        >
          <Pencil size={13} />
        </button>
      </Hint>
    </li>
  );
}

function CustomList() {
  const items = useProfiles((s) => s.items);
  const search = useProfiles((s) => s.search);
  if (items.length === 0) {
    return (
      <div className="pf-empty" data-testid="profile-empty">
        <p>{EMPTY_CUSTOM}</p>
        <p className="muted">{EMPTY_CUSTOM_HINT}</p>
      </div>
    );
  }
  const searching = items.length > SEARCH_ABOVE;
  const shown = sortProfiles(searching ? filterProfiles(items, search) : items);
  return (
    <>
      {searching && (
        <input
          className="pf-search"
          type="search"
          value={search}
          placeholder={searchPlaceholder(items.length)}
          onChange={(e) => useProfiles.setState({ search: e.target.value })}
          data-testid="profile-search"
        />
      )}
      {shown.length === 0 ? (
        <p className="muted pf-nomatch" data-testid="profile-nomatch">
          {noMatchText(search)}
        </p>
      ) : (
        <ul className="pf-list">
          {shown.map((p) => (
            <CustomRow key={p.id} profile={p} />
          ))}
        </ul>
      )}
    </>
  );
}

function SaveButton() {
  const full = useProfiles((s) => s.items.length >= MAX_PROFILES);
  return (
    <Hint text={full ? MAX_TOOLTIP : SAVE_TOOLTIP}>
      {/* A disabled button gets no pointer events; the wrapper keeps its tooltip. */}
      <span className="pf-save-wrap">
        <button
          type="button"
          className="btn btn-primary pf-save"
          disabled={full}
          data-testid="profile-save"
          onClick={() => useProfiles.setState({ dialog: { mode: "new" } })}
        >
          <Save size={14} /> {full ? MAX_REACHED : SAVE_PRESET}
        </button>
      </span>
    </Hint>
  );
}

export function ProfilePresets() {
  const list = useProfiles((s) => s.list);
  const count = useProfiles((s) => s.items.length);
  const waiting = useProfiles((s) => s.waitingText !== null);
  // Follows the folder while it waits: a listing that fails meanwhile changes the line.
  const line = useSidecarFolder((s) => (listingFailed(s) ? LISTING_FAILED_TEXT : READING_FOLDER_TEXT));
  return (
    <section className="ct-panel pf-presets" data-testid="profile-presets">
      <h3 className="panel-heading">PRESETS</h3>
      {waiting && (
        <p className="pf-waiting" role="status" data-testid="profile-waiting">
          {line}
        </p>
      )}
      <ToggleGroup.Root
        type="single"
        className="segmented pf-lists"
        value={list}
        onValueChange={(v) => v && showProfileList(v as ProfileList)}
      >
        <ToggleGroup.Item value="agencies" className="segmented-item" data-testid="profile-list-agencies">
          Agencies
        </ToggleGroup.Item>
        <ToggleGroup.Item value="custom" className="segmented-item" data-testid="profile-list-custom">
          {customLabel(count)}
        </ToggleGroup.Item>
      </ToggleGroup.Root>
      <div className="pf-body">{list === "agencies" ? <BuiltInList /> : <CustomList />}</div>
      <div className="pf-actions">
        <SaveButton />
        <button type="button" className="btn" data-testid="profile-reset" onClick={() => profileSession()?.resetLabelStyle()}>
          <RotateCcw size={14} /> Reset
        </button>
      </div>
    </section>
  );
}
