// The label style editor's "Shape" choice and what it writes: "Icon" is a
// mode, "Text only" the minimal shape, the others a shape of the standard
// label.
import type { LabelStyle } from "../../../domain/styles";
import { labelKind } from "../../preview";

export type ShapeChoice = "pill" | "square" | "icon" | "rounded" | "minimal";

export const SHAPE_CHOICES: readonly { value: ShapeChoice; label: string }[] = [
  { value: "pill", label: "Pill" },
  { value: "square", label: "Square" },
  { value: "icon", label: "Icon" },
  { value: "rounded", label: "Rounded" },
  { value: "minimal", label: "Text only" },
];

/** The choice a style shows as picked. */
export function shapeChoiceOf(style: Pick<LabelStyle, "mode" | "shape">): ShapeChoice {
  const kind = labelKind(style);
  if (kind === "icon") return "icon";
  if (kind === "minimal") return "minimal";
  return style.shape === "pill" || style.shape === "square" ? style.shape : "rounded";
}

/**
 * What a choice changes. "Text only" also leaves the icon mode: the minimal
 * shape draws only on a label that is not an icon.
 */
export function shapePatch(choice: ShapeChoice): Partial<LabelStyle> {
  if (choice === "icon") return { mode: "icon" };
  return { shape: choice, mode: "standard" };
}
