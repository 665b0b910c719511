// One registry of user actions: the top bar, the menus, the tab rail and the
// keyboard router all read it, so a shortcut and its hint come from one entry.
// Each feature registers its own actions.

/** A key chord, matched on `KeyboardEvent.code` so the keyboard layout does not matter. */
export interface KeyChord {
  code: string;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  /** Shift may be up or down (Ctrl+= and Ctrl++ share a key). */
  anyShift?: boolean;
}

/** When the router may run an action's keys. */
export interface KeyScope {
  /** Needs photos loaded (default true). */
  needsPhotos?: boolean;
  /** Still runs while an in-page dialog is open (default false). */
  inDialog?: boolean;
  /** Still runs while the focus is in a list (default true). */
  inList?: boolean;
  /** Still runs while the focus is in a text field (default false). */
  inTextField?: boolean;
}

export interface UserAction {
  id: string;
  label: string;
  /** Shown as a tooltip; the shortcut's text is appended from `keys`. */
  hint?: string;
  keys?: readonly KeyChord[];
  /** The text a hint shows for the keys when one chord stands for a family ("Alt+0–5"). */
  keysLabel?: string;
  scope?: KeyScope;
  visible?(): boolean;
  /** A reason that disables the action, or null. */
  disabledReason?(): string | null;
  /** Answers false when the key should go on to the page (nothing was done). */
  run(e?: KeyboardEvent): void | boolean;
}

const CODE_LABELS: Record<string, string> = {
  ArrowLeft: "←", ArrowRight: "→", ArrowUp: "↑", ArrowDown: "↓", Escape: "Esc", Enter: "Enter",
  Equal: "=", Minus: "-", Backslash: "\\", Space: "Space", NumpadAdd: "+", NumpadSubtract: "-",
};

export function codeLabel(code: string): string {
  if (CODE_LABELS[code]) return CODE_LABELS[code];
  const m = /^(?:Digit|Numpad|Key)(.)$/.exec(code);
  return m?.[1] ?? code;
}

export function chordLabel(c: KeyChord): string {
  return [c.ctrl && "Ctrl", c.alt && "Alt", c.shift && "Shift", codeLabel(c.code)].filter(Boolean).join("+");
}

export function shortcutText(a: UserAction): string | null {
  if (a.keysLabel) return a.keysLabel;
  if (!a.keys || a.keys.length === 0) return null;
  return chordLabel(a.keys[0]!);
}

/** The tooltip: the hint (else the label) followed by the shortcut in brackets. */
export function hintText(a: UserAction): string {
  const base = a.hint ?? a.label;
  const keys = shortcutText(a);
  if (!keys || base.includes(keys)) return base;
  return `${base} (${keys})`;
}

export function chordMatches(c: KeyChord, e: Pick<KeyboardEvent, "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  if (c.code !== e.code) return false;
  if (!!c.ctrl !== (e.ctrlKey || e.metaKey)) return false;
  if (!!c.alt !== e.altKey) return false;
  if (!c.anyShift && !!c.shift !== e.shiftKey) return false;
  return true;
}

export class ActionRegistry {
  private readonly actions = new Map<string, UserAction>();
  private readonly listeners = new Set<() => void>();
  private version = 0;

  /** Registers (or replaces) actions; answers the function that removes them. */
  register(...list: UserAction[]): () => void {
    for (const a of list) this.actions.set(a.id, a);
    this.changed();
    return () => {
      for (const a of list) if (this.actions.get(a.id) === a) this.actions.delete(a.id);
      this.changed();
    };
  }

  get(id: string): UserAction | undefined {
    return this.actions.get(id);
  }

  all(): UserAction[] {
    return [...this.actions.values()];
  }

  /** Actions whose chords match the event, in registration order. */
  matching(e: Pick<KeyboardEvent, "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): UserAction[] {
    return this.all().filter((a) => a.keys?.some((c) => chordMatches(c, e)));
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => void this.listeners.delete(fn);
  }

  /** Changes on every register and unregister (for React's external-store hook). */
  snapshot(): number {
    return this.version;
  }

  private changed() {
    this.version++;
    for (const f of this.listeners) f();
  }
}

/** The application's one registry. */
export const actions = new ActionRegistry();
