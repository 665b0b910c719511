// The signed-in application: the start screen without a folder, the main
// window with one, the chooser and the walkthrough over both, the dialogs and
// the toasts; and what runs once the application shows (shell glue, keys,
// actions, What's new, reopening the last folder).
import { useEffect, useMemo } from "react";
import { actions } from "../../actions/registry";
import { installKeyboard } from "../../actions/keyboard";
import { settingsReader } from "../../domain/settings";
import { DOWNLOAD_PAGE } from "../../platform/hosts";
import { convertFileSrc, message as shellMessage, confirm as shellConfirm, openUrl } from "../../shell";
import { startConnectivityProbe } from "../../services/connectivity";
import { installDropHandler } from "../../services/dragDrop";
import { subscribeNativeEvents } from "../../services/nativeEvents";
import { scheduleUpdateCheck, startInstall, updatePorts } from "../../services/updates";
import { useDialogs } from "../../state/dialogs";
import { useLayout } from "../../state/layout";
import { useModes } from "../../state/modes";
import { onHiresReady, usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useAppInfo } from "../../state/stores";
import { clearSlotToast } from "../../state/toasts";
import { registerFilmstripActions } from "../filmstrip";
import { PhotoChooser } from "../folder";
import { SettingsDialog, type SettingsPorts } from "../settings";
import { FAILED_TO_READ, registerNoticeProvider, registerToolPanelActions } from "../tool-panel";
import { registerAppActions } from "./actions";
import type { AppContext } from "./bootstrap";
import { useApp } from "./context";
import { AboutDialog, ExportDialog, WhatsNewDialog } from "./dialogs";
import { keyContext } from "./keyboardContext";
import { MainWindow } from "./MainWindow";
import { startPositioning } from "./positioning";
import { startOrigin } from "./origin";
import { startExport } from "./export";
import { startPreview } from "./preview";
import { startEditedThumbnails } from "./thumbs";
import { startEditImage } from "./editImage";
import { startAiEdits } from "./aiEdit";
import { startBoundaryTool } from "./boundaryTool";
import { startProfileTab } from "./profileTab";
import { ProfileDialogs } from "../profiles";
import { startPlaces } from "./places";
import { startPlaceSearch } from "./placeSearch";
import { startAutoPoi } from "./autoPoi";
import { startTextTool } from "./textTool";
import { startLibrary } from "./library";
import { startZoomMarker } from "./zoomMarker";
import { LibraryDialogs, MissingAssetsNotice } from "../library";
import { CustomPoiDialog } from "../places";
import { startSidecars } from "./sidecars";
import { startTone } from "./tone";
import { startGeoref } from "./georef";
import { StartScreen } from "./screens";
import { seams } from "./seams";
import { Toasts } from "./Toasts";
import { INTERFACE_VERSION, scheduleWhatsNew } from "./whatsNew";

let reopenTried = false;

/** Everything that lives while the application shows; answers the teardown. */
function startApplication(ctx: AppContext, updatePortsFor: ReturnType<typeof updatePorts>): () => void {
  const { hosts, storage, flows, commands } = ctx;
  useLayout.setState({ panelSide: settingsReader(storage).panelSide() });
  const stops = [
    registerAppActions(actions, ctx),
    registerToolPanelActions(actions),
    registerFilmstripActions(actions),
    registerNoticeProvider(FAILED_TO_READ),
    startPositioning(ctx, useModes.getState().flightData),
    startSidecars(ctx, useModes.getState().flightData),
    startOrigin(ctx),
    startPreview(ctx),
    startEditedThumbnails(ctx),
    startEditImage(ctx),
    startAiEdits(ctx),
    startBoundaryTool(ctx),
    startTextTool(ctx),
    startProfileTab(ctx),
    startPlaces(ctx, useModes.getState().flightData),
    startPlaceSearch(ctx, useModes.getState().flightData),
    startAutoPoi(ctx),
    startExport(ctx),
    startLibrary(ctx),
    startTone(ctx, actions),
    startZoomMarker(ctx),
    startGeoref(ctx),
    installKeyboard(actions, keyContext),
    subscribeNativeEvents((items) => onHiresReady(items, convertFileSrc)),
    startConnectivityProbe(hosts.probe, hosts.probePeriodMs),
    scheduleUpdateCheck(updatePortsFor),
    installDropHandler(commands.pathIsDir, (t) => void flows.openDropped(t)),
    scheduleWhatsNew({
      storage,
      version: useAppInfo.getState().version ?? INTERFACE_VERSION,
      firstStart: useModes.getState().firstStart,
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      open: () => useDialogs.setState({ whatsNew: true }),
    }),
    // The georeferencing notice belongs to the folder it was about.
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) clearSlotToast("georef");
    }),
  ];
  if (!reopenTried) {
    reopenTried = true;
    void flows.reopenLastFolder();
  }
  return () => stops.forEach((s) => s());
}

export function Application() {
  const ctx = useApp();
  const folder = useProject((p) => p.folder);
  const ports = useMemo(() => updatePorts(ctx.hosts.site), [ctx.hosts]);
  useEffect(() => startApplication(ctx, ports), [ctx, ports]);
  const settingsPorts: SettingsPorts = useMemo(
    () => ({
      storage: ctx.storage,
      preferences: ctx.webApi.preferences,
      localSession: ctx.localSession,
      busy: () => useProject.getState().opening || !!seams.aiBusy?.(),
      message: (text, opts) => shellMessage(text, { ...opts, kind: "info" }),
      confirm: (text, opts) => shellConfirm(text, { ...opts, kind: "warning" }),
      flushAll: () => seams.flushAllSaves?.() ?? Promise.resolve(true),
      reload: () => window.location.reload(),
      log: (...a) => console.error(...a),
      // Read when shown: the profiles feature fills the seam after this first render.
      ProfileDistanceNote: function ProfileDistanceNote() {
        const Note = seams.ProfileDistanceNote;
        return Note ? <Note /> : null;
      },
    }),
    [ctx],
  );
  // The restart must not lose the last edits: everything is written first.
  const onInstall = () =>
    void (seams.flushAllSaves?.() ?? Promise.resolve(true))
      .catch((e: unknown) => (console.warn("[Sidecar] Writing the edits before the update failed:", e), false))
      .then(() => startInstall(ports));
  const onDownload = () => void openUrl(DOWNLOAD_PAGE).catch(() => undefined);
  const Walkthrough = seams.Walkthrough;
  const FolderQuestion = seams.FolderQuestion;
  return (
    <>
      {folder === null ? (
        <StartScreen onInstall={onInstall} onDownload={onDownload} />
      ) : (
        <MainWindow onInstall={onInstall} onDownload={onDownload} />
      )}
      <PhotoChooser flows={ctx.flows} />
      {FolderQuestion && <FolderQuestion />}
      {Walkthrough && <Walkthrough />}
      <SettingsDialog ports={settingsPorts} />
      <AboutDialog />
      <WhatsNewDialog />
      <ExportDialog />
      <LibraryDialogs />
      <ProfileDialogs />
      <CustomPoiDialog />
      <MissingAssetsNotice />
      <Toasts />
    </>
  );
}
