import { useEffect } from "react";
import { ChevronDown, ChevronRight, Folder, HardDrive, House, LoaderCircle } from "lucide-react";
import type { FolderFlows, NavigatorPlace } from "./flows";
import { useNavigator, type NavigatorEntry } from "./store";

const isVolume = (path: string) => /^\/(media|run\/media|mnt)\//.test(path);

/** The folder tree: roots from the system, sub-folders listed when a row opens. */
export function NavigatorTree(props: { flows: FolderFlows; place: NavigatorPlace; current: string | null }) {
  const { flows } = props;
  const roots = useNavigator((s) => s.roots);
  useEffect(() => {
    void flows.loadNavigatorRoots();
  }, [flows]);

  if (roots === null)
    return (
      <div className="nav-empty">
        <LoaderCircle className="spin" size={14} aria-hidden /> Loading…
      </div>
    );
  if (roots.length === 0) return <div className="nav-empty">No folders to show.</div>;
  return (
    <ul className="nav-tree" role="tree">
      {roots.map((r) => (
        <NavRow key={r.path} {...props} entry={r} depth={0} root={isVolume(r.path) ? "volume" : "home"} />
      ))}
    </ul>
  );
}

function NavRow(props: {
  flows: FolderFlows;
  place: NavigatorPlace;
  current: string | null;
  entry: NavigatorEntry;
  depth: number;
  root?: "home" | "volume";
}) {
  const { flows, place, current, entry, depth } = props;
  const expanded = useNavigator((s) => s.expanded[entry.path] === true);
  const loading = useNavigator((s) => s.loading[entry.path] === true);
  const children = useNavigator((s) => s.children[entry.path]);
  const Icon = props.root === "home" ? House : props.root === "volume" ? HardDrive : Folder;
  const isCurrent = current !== null && entry.path === current;

  return (
    <li role="treeitem" aria-expanded={entry.has_children ? expanded : undefined} aria-selected={isCurrent}>
      <button
        type="button"
        className={"nav-row" + (isCurrent ? " is-current" : "") + (entry.image_count > 0 ? " has-photos" : "")}
        style={{ paddingLeft: 6 + depth * 14 }}
        data-path={entry.path}
        onClick={() => void flows.openNavigatorRow(entry, place)}
      >
        <span
          className="nav-chevron"
          role={entry.has_children ? "button" : undefined}
          aria-label={entry.has_children ? (expanded ? "Collapse" : "Expand") : undefined}
          onClick={(e) => {
            if (!entry.has_children) return;
            e.stopPropagation();
            void flows.toggleNavigatorRow(entry);
          }}
        >
          {loading ? (
            <LoaderCircle className="spin" size={13} aria-label="Loading" />
          ) : entry.has_children ? (
            expanded ? (
              <ChevronDown size={13} />
            ) : (
              <ChevronRight size={13} />
            )
          ) : null}
        </span>
        <Icon className="nav-icon" size={14} aria-hidden />
        <span className="nav-name">{entry.name}</span>
        {entry.image_count > 0 && <span className="nav-count">{entry.image_count}</span>}
      </button>
      {expanded && children && children.length > 0 && (
        <ul role="group">
          {children.map((c) => (
            <NavRow key={c.path} flows={flows} place={place} current={current} entry={c} depth={depth + 1} />
          ))}
        </ul>
      )}
    </li>
  );
}
