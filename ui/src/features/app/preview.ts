// Wires the canvas drawing and "Arrange labels" into the frame: the overlay
// layer over the shown photo, the distance units, the Correct-all-POIs drag
// through the positioning flows, the measuring cache emptied when fonts
// finish loading and the test probe. The control stands at the top of
// "POIs in image", which the places feature draws.
import { readPreferences } from "../../api/preferences";
import { arrangeAfterCorrectAll, arrangeLabels, arrangeProbe, installArrange } from "../arrange";
import { registerCanvasOverlay } from "../canvas";
import { correctAllOn, positioningFlows } from "../positioning";
import {
  PREVIEW_WIDTH,
  PreviewOverlay,
  exportAnchorStyle,
  exportImageScene,
  exportLabelStyle,
  installPreview,
  pageEngine,
  pageMeasurer,
  photoSpaceOf,
  watchPageFonts,
} from "../preview";
import { photoByPath } from "../../state/photos";
import { editsOf, useProject } from "../../state/project";
import { withHousePin } from "../origin";
import { consoleLogger, readCameraSettings } from "../camera";
import { settingsReader } from "../../domain/settings";
import { useModes } from "../../state/modes";
import type { AppContext } from "./bootstrap";
import { labelTextOf } from "./places";

export function startPreview(ctx: AppContext): () => void {
  const camera = readCameraSettings(settingsReader(ctx.storage), consoleLogger);
  const units = () => {
    const p = readPreferences(ctx.webApi.preferences.shown);
    return { units: p.units, metricKm: p.metricKm };
  };
  const stops = [
    installPreview({
      units,
      correctAllOn: () => useModes.getState().flightData && correctAllOn(),
      correctAll: (path, id, target) => positioningFlows().correctAll(path, id, target),
      correctAllEnded: (path) => arrangeAfterCorrectAll(path),
      distanceText: labelTextOf,
      withHousePin: (path, state, folderOrigin) => withHousePin(photoByPath(path)?.exif, state, folderOrigin, camera),
    }),
    installArrange({ units, distanceText: labelTextOf, log: (line, e) => console.error(line, e) }),
    watchPageFonts(),
    registerCanvasOverlay({ id: "preview", order: 10, Component: PreviewOverlay }),
  ];
  if (ctx.testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks) {
      const probe = arrangeProbe();
      hooks.preview = Object.freeze({
        ...probe,
        /** Milliseconds per arrangement of the photo's input (median of `runs`, the cache bypassed). */
        time(path: string, runs = 10) {
          const built = probe.input(path);
          if (!built) return null;
          const ms: number[] = [];
          let operations = 0;
          for (let i = 0; i < runs; i++) {
            const t0 = performance.now();
            operations = arrangeLabels(built.input).operations;
            ms.push(performance.now() - t0);
          }
          ms.sort((a, b) => a - b);
          return { median: ms[Math.floor(runs / 2)], operations, labels: built.input.labels.length };
        },
        measureCache: () => ({ size: pageMeasurer().size, generation: pageMeasurer().generation }),
        /** An export request for one photo from the scene module (a transparent PNG at this long edge). */
        exportRequest(path: string, longEdge: number, outputDir: string) {
          const photo = photoByPath(path);
          const project = useProject.getState();
          const u = units();
          const scene = exportImageScene({
            state: editsOf(path) ?? {},
            places: project.places,
            exif: photo?.exif ?? null,
            space: photoSpaceOf(path),
            engine: pageEngine(),
          });
          return {
            images: [{ ...scene, source_path: path, output_filename: "fidelity.png" }],
            profile: {
              name: "Export", format: "png", quality: 90, transparent: true, size_mode: "long_edge", long_edge: longEdge,
              short_edge: null, custom_width: null, custom_height: null, dont_enlarge: false,
            },
            style: exportLabelStyle(project.labelStyle, u.units, u.metricKm),
            anchor_style: exportAnchorStyle(project.anchorStyle),
            output_dir: outputDir,
            existing_files: "overwrite",
            preview_width: PREVIEW_WIDTH,
          };
        },
        fontsLoaded: () => pageMeasurer().fontsLoaded(),
      });
    }
  }
  return () => stops.forEach((s) => s());
}
