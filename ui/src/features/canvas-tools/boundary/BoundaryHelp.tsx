// "How boundaries work": collapsed until opened.
import { Collapsible } from "radix-ui";
import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { HELP_ITEMS, HELP_TITLE } from "./texts";

export function BoundaryHelp() {
  const [open, setOpen] = useState(false);
  return (
    <Collapsible.Root className="bd-section bd-help" open={open} onOpenChange={setOpen} data-testid="boundary-help">
      <Collapsible.Trigger className="bd-collapse">
        <ChevronRight size={14} className="bd-chevron" />
        <span>{HELP_TITLE}</span>
      </Collapsible.Trigger>
      <Collapsible.Content>
        <ul className="bd-help-list">
          {HELP_ITEMS.map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
      </Collapsible.Content>
    </Collapsible.Root>
  );
}
