// Wires camera and positioning into the frame: the camera settings read once,
// the positioning flows over the command layer, the address search box's
// ports, the Calibrate tab, the Correct-all panel on "POIs in image", the
// anchor tool, ring and banner on the canvas, the photo notices, Info's
// camera, the metadata's move-aside, the actions and the test probe.
import { actions } from "../../actions/registry";
import { autocomplete, placeDetails } from "../../api/places";
import { readPreferences } from "../../api/preferences";
import { settingsReader } from "../../domain/settings";
import { useAnchorMode } from "../../state/anchorMode";
import { useFolderOrigin } from "../../state/folderOrigin";
import { hideAnchorRing } from "../../state/anchorRing";
import { editsOf, useProject } from "../../state/project";
import { photoByPath, usePhotos } from "../../state/photos";
import { showSlotToast } from "../../state/toasts";
import { buildProjectionParams, consoleLogger, readCameraSettings } from "../camera";
import { registerCanvasOverlay, registerCanvasTool } from "../canvas";
import { installPlaceSearch } from "../place-search";
import {
  AnchorOverlay,
  CalibrateTab,
  CorrectAllPanel,
  cameraDescriptionOf,
  createPositioning,
  installPositioning,
  moveAsideNoFix,
  positionOf,
  positioningNoticeProvider,
  registerPositioningActions,
} from "../positioning";
import { registerNoticeProvider, registerTabBody, registerTabTop, setCameraDescriber } from "../tool-panel";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";

export function startPositioning(ctx: AppContext, flightData: boolean): () => void {
  const read = settingsReader(ctx.storage);
  const settings = readCameraSettings(read, consoleLogger);
  const flows = createPositioning({
    commands: ctx.commands,
    settings,
    flightData,
    log: consoleLogger,
    failureToast: (text, ms) => showSlotToast("calibration", text, ms),
  });
  seams.folder.exifArrived = moveAsideNoFix;
  const shownPosition = () => positionOf(photoByPath(useProject.getState().shown)?.exif);
  const stops = [
    installPositioning(flows, ctx.storage, read.correctAllPois()),
    installPlaceSearch({
      autocomplete: (input, bias) => autocomplete(ctx.webApi.client(), input, bias),
      details: (placeId) => placeDetails(ctx.webApi.client(), placeId),
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      bias: shownPosition,
      localSession: ctx.localSession,
    }),
    flows.keepFlightDataInStep(),
    flows.watchProjection(),
    registerPositioningActions(actions, flows),
    registerTabBody("calibrate", CalibrateTab),
    registerTabTop("pois-in-image", CorrectAllPanel),
    registerNoticeProvider(
      positioningNoticeProvider({
        settings,
        units: () => readPreferences(ctx.webApi.preferences.shown).units,
        folderOrigin: () => useFolderOrigin.getState().origin,
        byHand: !ctx.localSession,
      }),
    ),
    registerCanvasTool({
      id: "anchor",
      active: () => useAnchorMode.getState().active,
      cursor: "crosshair",
      onPointer: (p) => {
        if (p.kind === "down" && p.inside && p.event.button === 0) flows.clickAnchor(p.path, p.x, p.y);
      },
    }),
    registerCanvasOverlay({ id: "anchor", order: 90, Component: AnchorOverlay }),
    // Anchor placement belongs to the photo it began on, the ring to its folder.
    useProject.subscribe((s, prev) => {
      if (s.shown !== prev.shown && useAnchorMode.getState().active) flows.leaveAnchorMode();
    }),
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) hideAnchorRing();
    }),
  ];
  setCameraDescriber(cameraDescriptionOf);
  if (ctx.testBuild) installProbe(settings);
  return () => {
    stops.forEach((s) => s());
    setCameraDescriber(null);
    if (seams.folder.exifArrived === moveAsideNoFix) delete seams.folder.exifArrived;
  };
}

/**
 * Test builds: a read-only look at a photo's calibration and at the camera
 * fields its geometry requests carry, for the end-to-end checks.
 */
function installProbe(settings: ReturnType<typeof readCameraSettings>) {
  const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
  if (!hooks) return;
  const quiet = { info: () => {}, warn: () => {} };
  hooks.positioning = Object.freeze({
    calibration(path: string) {
      const s = editsOf(path);
      if (!s) return null;
      const { calibration, calibrationSource, anchor, yawFineTune, pitchFineTune, anchorLabelOffset, projectedPois } = s;
      return JSON.parse(
        JSON.stringify({ calibration, calibrationSource, anchor, yawFineTune, pitchFineTune, anchorLabelOffset, projectedPois }),
      ) as unknown;
    },
    projectionFields(path: string) {
      const exif = photoByPath(path)?.exif;
      return exif ? buildProjectionParams(exif, settings, quiet) : null;
    },
  });
}
