import { forwardRef, useSyncExternalStore, type ReactNode } from "react";
import { actions as defaultRegistry, hintText, type ActionRegistry, type UserAction } from "../actions/registry";
import { Hint } from "./Hint";

/** Re-renders when actions are registered or removed; answers the action (or undefined). */
export function useAction(id: string, registry: ActionRegistry = defaultRegistry): UserAction | undefined {
  useSyncExternalStore(
    (fn) => registry.subscribe(fn),
    () => registry.snapshot(),
  );
  return registry.get(id);
}

/**
 * The tooltip of an action: the disable reason when it is disabled, else its
 * hint with the shortcut from the same registry entry.
 */
export function actionTooltip(a: UserAction): string {
  const reason = a.disabledReason?.() ?? null;
  return reason ?? hintText(a);
}

interface Props {
  id: string;
  className?: string;
  children?: ReactNode;
  /** Element id (the walkthrough finds some buttons by id). */
  elementId?: string;
  side?: "top" | "bottom" | "left" | "right";
  /** Shown as the label when there are no children. */
  showLabel?: boolean;
  registry?: ActionRegistry;
}

/** A button bound to a registered action: label, tooltip, enabled state and run. */
export const ActionButton = forwardRef<HTMLButtonElement, Props>(function ActionButton(props, ref) {
  const a = useAction(props.id, props.registry);
  if (!a || (a.visible && !a.visible())) return null;
  const disabled = (a.disabledReason?.() ?? null) !== null;
  return (
    <Hint text={actionTooltip(a)} side={props.side}>
      {/* A disabled button gets no pointer events; the span keeps its tooltip. */}
      <span className="action-wrap">
        <button
          ref={ref}
          id={props.elementId}
          type="button"
          className={props.className ?? "btn"}
          disabled={disabled}
          aria-label={a.label}
          onClick={() => void a.run()}
        >
          {props.children ?? (props.showLabel === false ? null : a.label)}
        </button>
      </span>
    </Hint>
  );
});
