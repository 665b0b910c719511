// The export request: the preview's scene records of each photo, with what
// only the export knows around them: the source file, the output name and
// folder, the logo file, and the custom fonts' files.
import type { ExifData } from "../../domain/exif";
import type { Units } from "../../domain/formats";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../domain/styles";
import {
  PREVIEW_WIDTH,
  exportAnchorStyle,
  exportImageScene,
  exportLabelStyle,
  type AnchorStyleExport,
  type ExportImageScene,
  type LabelStyleExport,
  type ScenePlace,
  type Size,
  type TextEngine,
} from "../preview";
import { distinctOutputNames, exportOutputFolder, exportOutputName, type DateTokens, type ExistingFiles } from "./naming";
import type { ExportSettings } from "./settings";

export interface ExportProfile {
  name: "Export";
  format: "jpeg" | "png";
  quality: number;
  transparent: boolean;
  size_mode: string;
  long_edge: number | null;
  short_edge: number | null;
  custom_width: number | null;
  custom_height: number | null;
  dont_enlarge: boolean;
}

export interface ExportImageData extends ExportImageScene {
  source_path: string;
  output_filename: string;
  output_dir: string;
}

export interface ExportParams {
  images: ExportImageData[];
  profile: ExportProfile;
  style: LabelStyleExport;
  anchor_style: AnchorStyleExport;
  output_dir: string;
  existing_files: ExistingFiles;
  preview_width: number;
  custom_font_paths: Record<string, string>;
}

/** One photo of a run as the request is built from it. */
export interface RunPhoto {
  path: string;
  /** Its edit state; in flight-data mode the state the flight data give. */
  state: PhotoEditState;
  exif: Pick<ExifData, "image_width" | "image_height" | "xmp_rating" | "source_crop" | "picture_crop"> | null;
  /** The coordinate space its overlays were placed in. */
  space: Size | null;
  /** Places projected for this run (a photo never opened), else the state's. */
  projected?: readonly ProjectedPoi[];
  /** The logo file found for it (anchor mode "logo"). */
  logoPath?: string | null;
  /** False when its active edited base is gone from disk: the original is exported. */
  editedBaseOnDisk?: boolean;
  hasDistanceOrigin?: boolean;
  distanceOf?: (poi: ProjectedPoi) => number;
  distanceTextOf?: (poi: ProjectedPoi) => string | null;
}

export interface RunDescription {
  photos: readonly RunPhoto[];
  settings: ExportSettings;
  labelStyle: LabelStyle | Record<string, unknown> | null;
  anchorStyle: AnchorStyle | Record<string, unknown> | null;
  units: Units;
  metricKm: boolean;
  places: readonly ScenePlace[];
  engine: TextEngine;
  tokens: DateTokens;
}

export interface ParamsPorts {
  getFontPath(id: string): Promise<string>;
  log(line: string, e: unknown): void;
}

export function exportProfile(s: ExportSettings): ExportProfile {
  return {
    name: "Export",
    format: s.format,
    quality: s.quality,
    transparent: s.format === "png" && s.transparent,
    size_mode: s.sizeMode,
    long_edge: s.sizeMode === "long_edge" ? s.longEdge : null,
    short_edge: s.sizeMode === "short_edge" ? s.shortEdge : null,
    custom_width: s.sizeMode === "dimensions" ? s.width : null,
    custom_height: s.sizeMode === "dimensions" ? s.height : null,
    dont_enlarge: s.dontEnlarge,
  };
}

/** The custom font ids a run needs: the label style's and those of every boundary and free text. */
export function customFontIds(labelFontId: string, photos: readonly Pick<RunPhoto, "state">[]): string[] {
  const ids = new Set<string>();
  const add = (id: unknown) => {
    if (typeof id === "string" && id.startsWith("custom:")) ids.add(id);
  };
  add(labelFontId);
  for (const { state } of photos) {
    for (const t of state.blockMarker?.texts ?? []) add(t.fontId);
    for (const t of state.freeTexts ?? []) add(t.fontId);
  }
  return [...ids];
}

/** The file the photo is exported from: its active edited base while that is on disk. */
export function sourcePathOf(p: Pick<RunPhoto, "path" | "state" | "editedBaseOnDisk">): string {
  const base = p.state.editedBase;
  return base?.active && base.cachePath && p.editedBaseOnDisk !== false ? base.cachePath : p.path;
}

export async function buildExportParams(run: RunDescription, ports: ParamsPorts): Promise<ExportParams> {
  const { settings } = run;
  const style = exportLabelStyle(run.labelStyle, run.units, run.metricKm);

  const fontIds = customFontIds(style.font_id, run.photos);
  const resolved = await Promise.all(
    fontIds.map((id) =>
      ports.getFontPath(id).then(
        (path) => [id, path] as const,
        (e: unknown) => {
          ports.log(`[Export] Could not resolve font path for ${id}:`, e);
          return null;
        },
      ),
    ),
  );
  const customFontPaths: Record<string, string> = {};
  for (const r of resolved) if (r) customFontPaths[r[0]] = r[1];

  const folders = run.photos.map((p) => exportOutputFolder(settings, p.path));
  const names = distinctOutputNames(
    run.photos.map((p, i) => ({
      dir: folders[i]!,
      name: exportOutputName(settings.namingPattern, p.path, i, settings.format, run.tokens),
    })),
    settings.existingFiles,
  );

  const images = run.photos.map((p, i): ExportImageData => {
    const { origin: _origin, ...state } = p.state;
    const scene = exportImageScene({
      state,
      ...(p.projected ? { projected: p.projected } : {}),
      places: run.places,
      exif: p.exif,
      space: p.space,
      engine: run.engine,
      logoPath: p.logoPath ?? null,
      ...(p.hasDistanceOrigin !== undefined ? { hasDistanceOrigin: p.hasDistanceOrigin } : {}),
      ...(p.distanceOf ? { distanceOf: p.distanceOf } : {}),
      ...(p.distanceTextOf ? { distanceTextOf: p.distanceTextOf } : {}),
    });
    return { ...scene, source_path: sourcePathOf(p), output_filename: names[i]!, output_dir: folders[i]! };
  });

  return {
    images,
    profile: exportProfile(settings),
    style,
    anchor_style: exportAnchorStyle(run.anchorStyle),
    output_dir: images[0]?.output_dir ?? "",
    existing_files: settings.existingFiles,
    preview_width: PREVIEW_WIDTH,
    custom_font_paths: customFontPaths,
  };
}
