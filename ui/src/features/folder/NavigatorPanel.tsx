import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { Hint } from "../../components/Hint";
import { useProject } from "../../state/project";
import type { FolderFlows } from "./flows";
import { NavigatorTree } from "./NavigatorTree";
import { useNavigator } from "./store";
import "./folder.css";

/** The main window's "NAVIGATOR" side panel and the strip at the canvas's edge that shows and hides it. */
export function NavigatorPanel(props: { flows: FolderFlows }) {
  const shown = useNavigator((s) => s.panelShown);
  const folder = useProject((s) => s.folder);
  const hint = shown ? "Hide Navigator" : "Show Navigator";
  return (
    <div className={"nav-side" + (shown ? " is-open" : "")} data-testid="navigator-panel">
      {shown && (
        <aside className="nav-panel" aria-label="Navigator">
          <h3 className="nav-title">NAVIGATOR</h3>
          <div className="nav-scroll">
            <NavigatorTree flows={props.flows} place="panel" current={folder} />
          </div>
        </aside>
      )}
      <Hint text={hint} side="right">
        <button
          type="button"
          className="nav-strip"
          aria-label={hint}
          data-testid="navigator-strip"
          onClick={() => useNavigator.setState({ panelShown: !shown })}
        >
          {shown ? <PanelLeftClose size={15} /> : <PanelLeftOpen size={15} />}
        </button>
      </Hint>
    </div>
  );
}
