// The "Agencies" list: ten looks in agency colours that come with the app.
// Each is the default label style with its colours, shape and opacity (the
// whole label, background and lines, takes the opacity); the background's own
// opacity stays the default.
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import type { Profile } from "./profileRecord";

interface Look {
  id: string;
  name: string;
  bg: string;
  text: string;
  shape: "pill" | "rounded" | "square";
  opacity: number;
  noDistance?: boolean;
  border?: { color: string; width: number };
}

const LOOKS: readonly Look[] = [
  { id: "clean", name: "Clean", bg: "#ffffff", text: "#1a1a1a", shape: "pill", opacity: 0.9, noDistance: true },
  { id: "dark", name: "Dark", bg: "#1a1a1a", text: "#ffffff", shape: "rounded", opacity: 0.85 },
  { id: "agencyyellow", name: "Agency Yellow", bg: "#fee600", text: "#1a1a1a", shape: "square", opacity: 0.95, noDistance: true },
  { id: "agencyforest", name: "Agency Forest", bg: "#2d5a4a", text: "#ffffff", shape: "pill", opacity: 0.95, noDistance: true },
  { id: "agencyscarlet", name: "Agency Scarlet", bg: "#1a1a1a", text: "#e63329", shape: "rounded", opacity: 0.95 },
  { id: "agencyamber", name: "Agency Amber", bg: "#1a1a1a", text: "#f5a623", shape: "rounded", opacity: 0.95 },
  { id: "agencyplum", name: "Agency Plum", bg: "#5c2d3e", text: "#ffffff", shape: "rounded", opacity: 0.95, noDistance: true },
  { id: "agencyblue", name: "Agency Blue", bg: "#0056a4", text: "#ffffff", shape: "square", opacity: 0.95 },
  {
    id: "agencycrimson", name: "Agency Crimson", bg: "#1a1a1a", text: "#ffffff", shape: "rounded", opacity: 0.95,
    border: { color: "#c41230", width: 2 },
  },
  { id: "agencynavy", name: "Agency Navy", bg: "#002855", text: "#00b5e2", shape: "rounded", opacity: 0.95 },
];

function builtIn(l: Look): Profile {
  const style: Record<string, unknown> = {
    ...LABEL_STYLE_DEFAULTS,
    bgColor: l.bg,
    textColor: l.text,
    shape: l.shape,
    opacity: l.opacity,
  };
  if (l.noDistance) style.showDistance = false;
  if (l.border) {
    style.borderColor = l.border.color;
    style.borderWidth = l.border.width;
  }
  return { id: l.id, name: l.name, isBuiltIn: true, style };
}

export const BUILT_IN_PROFILES: readonly Profile[] = Object.freeze(LOOKS.map(builtIn));
