// What every part of the overlay draws with: the label style, the scale and colours, the text engine and measurer, and small CSS helpers.
import type { CSSProperties } from "react";
import type { Point } from "../../domain/photoEdit";
import type { TextEngine } from "./engine";
import type { LeaderRect } from "./geometry";
import type { LabelColours } from "./style";
import type { PhotoView } from "./view";

/** The label style with every key at a value of its default's type. */
export interface Style {
  fontSize: number;
  borderWidth: number;
  lineWidth: number;
  opacity: number;
  shape: string;
  fontId: string;
  showDistance: boolean;
  showArrow: boolean;
  showBaseDots: boolean;
  dropShadow: boolean;
  mode: string;
  bgOpacity: number;
  bgColor: string;
  textColor: string;
  borderColor: string;
}

export interface Ctx {
  view: PhotoView;
  k: number;
  style: Style;
  colours: LabelColours;
  family: string;
  engine: TextEngine;
  measure: (text: string, font: string) => number;
  toScreen(p: Point): Point;
}

/** Longhands, not the font shorthand: the shorthand would reset the line height and optical sizing. */
export const fontStyle = (weight: number, size: number, family: string): CSSProperties => ({ fontWeight: weight, fontSize: size, fontFamily: family });
/** A label border of `u` pixels in `colour`; none at 0. */
export const borderStyle = (u: number, colour: string): CSSProperties => (u > 0 ? { border: `${u}px solid ${colour}` } : {});

export const px = (r: LeaderRect): CSSProperties => ({ left: r.x0, top: r.y0, width: r.x1 - r.x0, height: r.y1 - r.y0 });
