// Reading a document into a photo's edit state, with the folder-level values it
// carries (styles, distance settings, next-boundary style) for the caller to
// weigh against the other photos' documents.
import type { PhotoEditState } from "../../../domain/photoEdit";
import {
  ANCHOR_STYLE_DEFAULTS,
  LABEL_STYLE_DEFAULTS,
  labelFontId,
  type AnchorStyle,
  type LabelStyle,
} from "../../../domain/styles";
import { boundaryForState, freeTextsOf } from "./carrier";
import type { CameraDescriptionLike, MigrateCalibration, MigrationOutcome } from "./migrate";
import { parseSidecar, type ParseResult } from "./parse";
import { resolveEdits, type ResolvePorts } from "./paths";
import type { PoiEntry, ProjectionModel, SidecarMeta } from "./types";
import type { SidecarWarning } from "./warnings";

export interface ReadContext<D = CameraDescriptionLike> extends ResolvePorts {
  /** The running camera model. */
  model: ProjectionModel;
  /** The photo's camera description, or null when its metadata is not known. */
  camera: D | null;
  migrate: MigrateCalibration<D>;
}

export interface FolderStyle {
  updatedAt: string;
  labelStyle: LabelStyle;
  anchorStyle: AnchorStyle | null;
}

export type ReadResult =
  | Extract<ParseResult, { ok: false }>
  | {
      ok: true;
      state: PhotoEditState;
      pois: PoiEntry[];
      style: FolderStyle | null;
      distance: { updatedAt: string; profileDistance: SidecarMeta["profileDistance"] };
      nextBoundary: { updatedAt: string; nextBoundaryStyle: SidecarMeta["nextBoundaryStyle"] };
      migration: MigrationOutcome | null;
      warnings: SidecarWarning[];
    };

/** A stored label style over the defaults, with its font id settled. */
export function restoredLabelStyle(stored: LabelStyle): LabelStyle {
  return { ...LABEL_STYLE_DEFAULTS, ...stored, showBaseDots: stored.showBaseDots ?? true, fontId: labelFontId(stored) };
}

export function restoredAnchorStyle(stored: AnchorStyle | null): AnchorStyle | null {
  return stored ? { ...ANCHOR_STYLE_DEFAULTS, ...stored } : null;
}

export async function readSidecarIntoState<D>(text: unknown, ctx: ReadContext<D>): Promise<ReadResult> {
  const parsed = parseSidecar(text);
  if (!parsed.ok) return parsed;
  const { doc } = parsed;
  const e = doc.edit;
  const migration = ctx.migrate(e, ctx.camera, ctx.model);
  const results = await resolveEdits(ctx, e.editedBase, e.editVersions, e.editVersionRefs);

  const state: PhotoEditState = {};
  if (e.anchor) state.anchor = e.anchor;
  if (e.origin) state.origin = e.origin;
  state.calibration = migration.calibration;
  if (migration.calibrationSource !== undefined) state.calibrationSource = migration.calibrationSource;
  if (results.editedBase) state.editedBase = results.editedBase;
  if (results.editVersions) state.editVersions = results.editVersions;
  state.crop = e.crop;
  if (migration.migrationOutcome) state.migrationOutcome = migration.migrationOutcome;
  if (migration.fineTune) {
    state.yawFineTune = migration.fineTune.yawFineTune;
    state.pitchFineTune = migration.fineTune.pitchFineTune;
  }
  state.projectedPois = [];
  state.poiOffsets = e.poiOffsets;
  state.poiBaseOffsets = e.poiBaseOffsets;
  state.enabledPoiIds = e.enabledPoiIds;
  state.anchorLabelOffset = e.anchorLabelOffset;
  state.blockMarker = boundaryForState(e.boundary);
  if (e.rating !== undefined) state.rating = e.rating;
  state.adjustments = e.adjustments;
  if (results.unresolved) state.unresolvedEdits = results.unresolved;
  const freeTexts = freeTextsOf(e);
  if (freeTexts.length > 0) state.freeTexts = freeTexts;
  if (e.anchorHidden === true) state.anchorHidden = true;
  if (e.autoLabelOffsets) state.autoLabelOffsets = e.autoLabelOffsets;
  if (e.autoPoiRun) {
    const { fileUpdatedAt: _at, version: _version, ...run } = e.autoPoiRun;
    state.autoPoiRun = run;
  }
  if (parsed.warnings.some((w) => w.code === "auto-poi-run-outdated")) state.autoPoiRunOutdated = true;

  const updatedAt = doc.meta.updatedAt;
  return {
    ok: true,
    state,
    pois: e.pois,
    style: e.labelStyle
      ? { updatedAt, labelStyle: restoredLabelStyle(e.labelStyle), anchorStyle: restoredAnchorStyle(e.anchorStyle) }
      : null,
    distance: { updatedAt, profileDistance: doc.meta.profileDistance },
    nextBoundary: { updatedAt, nextBoundaryStyle: doc.meta.nextBoundaryStyle },
    migration: migration.outcome,
    warnings: [...parsed.warnings, ...migration.warnings],
  };
}
