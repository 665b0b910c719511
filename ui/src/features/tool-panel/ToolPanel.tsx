// The tool panel: the shown photo's notices, the active tab's body and the
// tab rail (tabs, then Export).
import {
  AlertCircle, AlertTriangle, Bookmark, Crosshair, FileDown, Info, MapPin, Pentagon, Search, SlidersHorizontal, Sparkles,
  Type, Wand2, type LucideIcon,
} from "lucide-react";
import { useSyncExternalStore } from "react";
import { ActionButton, actionTooltip, useAction } from "../../components/ActionButton";
import { Hint } from "../../components/Hint";
import { resolveTab, TABS, tabHidden, type TabDef, type TabId } from "../../domain/tabs";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { isWaiting, savedEditsLine, selectionLine, UNREADABLE_TEXT, useSavedEdits } from "../../state/savedEdits";
import { fileName } from "../../domain/photoOrder";
import { tabActionId } from "./actions";
import { InfoTab } from "./InfoTab";
import type { ResetPorts } from "./resetPhotoEdits";
import { photoNotices, seamStore, tabBody, tabTop, type PhotoNotice } from "./seams";
import "./toolPanel.css";

const SEVERITY_ICON = { error: AlertCircle, warning: AlertTriangle, info: Info } as const;

const TAB_ICON: Record<TabId, LucideIcon> = {
  info: Info,
  edit: SlidersHorizontal,
  ai: Wand2,
  calibrate: Crosshair,
  "poi-search": Search,
  "auto-poi": Sparkles,
  "pois-in-image": MapPin,
  boundary: Pentagon,
  text: Type,
  profile: Bookmark,
};

function Notice({ n }: { n: PhotoNotice }) {
  const Icon = SEVERITY_ICON[n.severity];
  return (
    <div className={`notice notice-${n.severity}`} role={n.severity === "error" ? "alert" : "status"} data-testid="notice">
      <Icon size={16} className="notice-icon" />
      <div className="notice-text">
        <div className="notice-title">{n.title}</div>
        <div className="notice-message">{n.message}</div>
        {n.action && (
          <button type="button" className="btn notice-action" onClick={() => n.action!.run()}>
            {n.action.label}
          </button>
        )}
      </div>
    </div>
  );
}

function Notices({ path }: { path: string | null }) {
  const photo = usePhotos((s) => (path === null ? undefined : s.photos.find((p) => p.path === path)));
  const edits = useProject((p) => (path === null ? undefined : p.edits[path]));
  const flightData = useModes((m) => m.flightData);
  // Notices about the photographed address follow the folder's origin too.
  useFolderOrigin((o) => o.origin);
  if (!photo) return null;
  const list = photoNotices({ photo, edits, flightData });
  if (list.length === 0) return null;
  return (
    <div className="notices" data-testid="notices">
      {list.map((n) => (
        <Notice key={n.id} n={n} />
      ))}
    </div>
  );
}

function TabButton({ tab }: { tab: TabDef }) {
  const a = useAction(tabActionId(tab.id));
  const active = useProject((p) => p.activeTab);
  const flightData = useModes((m) => m.flightData);
  const badge = useProject((p) =>
    tab.id === "pois-in-image" && p.shown !== null ? p.edits[p.shown]?.enabledPoiIds?.length ?? 0 : 0,
  );
  if (!a) return null;
  const disabled = (a.disabledReason?.() ?? null) !== null;
  const selected = resolveTab(active, flightData) === tab.id;
  const Icon = TAB_ICON[tab.id];
  return (
    <Hint text={actionTooltip(a)} side="left">
      <span className="action-wrap">
        <button
          type="button"
          id={`tour-tab-${tab.id}`}
          className={`rail-tab ${selected ? "rail-tab-active" : ""}`}
          role="tab"
          aria-selected={selected}
          disabled={disabled}
          onClick={() => void a.run()}
        >
          <Icon size={17} />
          <span className="rail-label">{tab.label}</span>
          {tab.key !== null && <span className="rail-key">{tab.key}</span>}
          {badge > 0 && (
            <span className="rail-badge" data-testid="pois-badge">
              {badge}
            </span>
          )}
        </button>
      </span>
    </Hint>
  );
}

function EmptyTab({ title, line }: { title: string; line?: string | null }) {
  return (
    <div className="tab-empty" data-testid="tab-empty">
      <h3 className="panel-heading">{title}</h3>
      {line && <p className="panel-line">{line}</p>}
    </div>
  );
}

function TabBody({ id, path, reset }: { id: TabId; path: string | null; reset: ResetPorts }) {
  const tab = TABS.find((t) => t.id === id)!;
  const count = usePhotos((s) => s.photos.length);
  const ready = useProject((p) => !p.opening);
  const selected = useProject((p) => p.selected);
  const waiting = useSavedEdits((s) => (isWaiting(s, path) ? savedEditsLine(s, path) : null));
  const unreadable = useSavedEdits((s) => (path !== null && s.byPath[path] === "unreadable" ? UNREADABLE_TEXT : null));
  const several = useSavedEdits((s) => selectionLine(s, selected, fileName));
  if (count === 0) return <EmptyTab title={tab.label} line={ready ? "No photos in this folder." : null} />;
  if (path === null) return <EmptyTab title={tab.label} line="Select an image" />;
  if (id === "info") return <InfoTab path={path} reset={reset} />;
  if (waiting) return <EmptyTab title={tab.label} line={several ?? waiting} />;
  const Body = tabBody(id);
  const Top = tabTop(id);
  const line = several ?? unreadable;
  return (
    <>
      {line && (
        <p className="panel-line saved-edits-line" data-testid="saved-edits-line">
          {line}
        </p>
      )}
      {Top && <Top path={path} />}
      {Body ? <Body path={path} /> : <EmptyTab title={tab.label} />}
    </>
  );
}

export function ToolPanel(props: { reset: ResetPorts }) {
  useSyncExternalStore(seamStore.subscribe, seamStore.snapshot);
  const path = useProject((p) => p.shown);
  const active = useProject((p) => p.activeTab);
  const flightData = useModes((m) => m.flightData);
  const tab = resolveTab(active, flightData);
  return (
    <aside className="tool-panel" id="onboarding-right-sidebar" data-testid="tool-panel">
      <div className="tool-main">
        <Notices path={path} />
        <div className="tool-body" role="tabpanel" data-tab={tab}>
          <TabBody id={tab} path={path} reset={props.reset} />
        </div>
      </div>
      <nav className="tab-rail" role="tablist" aria-orientation="vertical">
        {TABS.filter((t) => !tabHidden(t.id, flightData)).map((t) => (
          <TabButton key={t.id} tab={t} />
        ))}
        <span className="rail-spacer" />
        <ActionButton id="export.rail" className="rail-export" side="left">
          <FileDown size={16} />
          <span className="rail-label">Export</span>
          <span className="rail-key">0</span>
        </ActionButton>
      </nav>
    </aside>
  );
}
