/**
 * A dialog's first focus: the element marked data-autofocus (its main
 * button), else the dialog itself, rather than the first control in it.
 */
export function focusPrimary(e: Event) {
  e.preventDefault();
  const root = e.currentTarget instanceof HTMLElement ? e.currentTarget : null;
  (root?.querySelector<HTMLElement>("[data-autofocus]") ?? root)?.focus();
}
