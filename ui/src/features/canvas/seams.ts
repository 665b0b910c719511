// What other features hand the canvas: the tool that receives pointer
// positions, and layers drawn over the photo in photo pixels.
import type { ComponentType } from "react";
import type { PhotoView } from "../preview";

export interface CanvasPointer {
  kind: "down" | "move" | "up" | "leave";
  /** Full-size photo pixels (may lie outside the photo). */
  x: number;
  y: number;
  /** Inside the photo's bounds. */
  inside: boolean;
  path: string;
  event: PointerEvent;
  /** How the shown photo maps to the screen (for distances and movements in screen pixels). */
  view: PhotoView;
}

export interface CanvasTool {
  id: string;
  /** The first registered tool that is active receives the pointer. */
  active(): boolean;
  onPointer(p: CanvasPointer): void;
  cursor?: string;
}

export interface OverlayProps {
  path: string;
  /** The full-size photo's size: the layer's coordinate space. */
  width: number;
  height: number;
  /** Screen pixels per photo pixel. */
  scale: number;
  /**
   * How photo pixels map to the layer (origin at its top left); with a crop
   * shown, through the crop's centre, scale and rotation.
   */
  view: PhotoView;
  /** The picture shown (for effects that draw it again). */
  src: string | null;
  /** A canvas tool is active and takes the pointer. */
  toolActive: boolean;
}

export interface CanvasOverlay {
  id: string;
  /** Lower first. */
  order: number;
  Component: ComponentType<OverlayProps>;
}

class Registry<T extends { id: string }> {
  private items: T[] = [];
  private readonly fns = new Set<() => void>();
  private version = 0;
  add(item: T): () => void {
    this.items = [...this.items.filter((i) => i.id !== item.id), item];
    this.bump();
    return () => {
      this.items = this.items.filter((i) => i !== item);
      this.bump();
    };
  }
  list(): readonly T[] {
    return this.items;
  }
  subscribe = (fn: () => void) => {
    this.fns.add(fn);
    return () => void this.fns.delete(fn);
  };
  snapshot = () => this.version;
  private bump() {
    this.version++;
    for (const f of this.fns) f();
  }
}

export const canvasTools = new Registry<CanvasTool>();
export const canvasOverlays = new Registry<CanvasOverlay>();

export function registerCanvasTool(t: CanvasTool): () => void {
  return canvasTools.add(t);
}

export function registerCanvasOverlay(o: CanvasOverlay): () => void {
  return canvasOverlays.add(o);
}

export function activeTool(): CanvasTool | undefined {
  return canvasTools.list().find((t) => t.active());
}
