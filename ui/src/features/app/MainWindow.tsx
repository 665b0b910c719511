// The main window: top bar, banners, the body (navigator, canvas, tool
// panel docked by the layout setting) and the filmstrip.
import { useMemo } from "react";
import { OfflineBanner, SaveFailedBanner, SavedEditsBanner, UpdateBanner } from "../../components/Banners";
import { confirm as shellConfirm, convertFileSrc } from "../../shell";
import { useLayout } from "../../state/layout";
import { Canvas } from "../canvas";
import { Filmstrip, FilmstripHeader, RatingStars } from "../filmstrip";
import { NavigatorPanel } from "../folder";
import { ToolPanel, type ResetPorts } from "../tool-panel";
import { useApp } from "./context";
import { seams } from "./seams";
import { TopBar } from "./TopBar";

export function MainWindow(props: { onInstall(): void; onDownload(): void }) {
  const { flows, commands } = useApp();
  const side = useLayout((l) => l.panelSide);
  const canvasPorts = useMemo(
    () => ({
      assetUrl: convertFileSrc,
      readImageBase64: commands.readImageBase64,
      warmDngCache: (paths: string[]) => commands.warmDngCache(paths),
      log: (...a: unknown[]) => console.warn(...a),
    }),
    [commands],
  );
  const reset: ResetPorts = useMemo(
    () => ({
      confirm: (text, opts) => shellConfirm(text, opts),
      deleteSidecar: (p: string) => (seams.deleteSidecar ?? commands.deleteSidecar)(p),
      log: (...a) => console.log(...a),
    }),
    [commands],
  );
  const { TravelTimeBanner, ExportProgressBar, AiBatchBar } = seams;
  return (
    <div className="window" data-testid="main-window" data-panel-side={side}>
      <TopBar />
      <div className="banners">
        <UpdateBanner onInstall={props.onInstall} onDownload={props.onDownload} />
        <OfflineBanner />
        <SavedEditsBanner />
        <SaveFailedBanner />
        {TravelTimeBanner && <TravelTimeBanner />}
        {ExportProgressBar && <ExportProgressBar />}
      </div>
      <div className={`window-body body-${side}`}>
        <div className="navigator-slot">
          <NavigatorPanel flows={flows} />
        </div>
        <Canvas ports={canvasPorts} stars={<RatingStars size="large" />} />
        <ToolPanel reset={reset} />
      </div>
      <div className="filmstrip-region">
        <FilmstripHeader />
        <Filmstrip batchBar={AiBatchBar ? <AiBatchBar /> : undefined} thumbnails={flows.thumbnails} />
      </div>
    </div>
  );
}
