import type { ReactElement, ReactNode } from "react";
import { Tooltip } from "radix-ui";

/** A tooltip on its one child; no text, no tooltip. */
export function Hint(props: { text: string | null | undefined; children: ReactElement; side?: "top" | "bottom" | "left" | "right" }) {
  if (!props.text) return props.children;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{props.children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" side={props.side ?? "bottom"} sideOffset={6} collisionPadding={8}>
          {props.text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

/** Wraps the app once so every Hint shares one delay. */
export function HintProvider(props: { children: ReactNode }) {
  return (
    // Hints are not hoverable: one that covers the next button must not keep the pointer from it.
    <Tooltip.Provider delayDuration={450} skipDelayDuration={150} disableHoverableContent>
      {props.children}
    </Tooltip.Provider>
  );
}
