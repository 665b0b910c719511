// The frame's own actions: the top bar, the account menu, Ctrl+O and the
// export dialog's Ctrl+E. The top bar and the menu read them from the
// registry, so a shortcut and its hint come from one entry.
import type { ActionRegistry } from "../../actions/registry";
import { openSupportMail } from "../../domain/supportMail";
import { settingsReader } from "../../domain/settings";
import { SUPPORT_MAIL } from "../../platform/hosts";
import { openUrl } from "../../shell";
import { anyDialogOpen, useDialogs } from "../../state/dialogs";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useAppInfo } from "../../state/stores";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";

const NO_PHOTOS = "Open a folder with photos first";

const openDialog = (patch: Partial<ReturnType<typeof useDialogs.getState>>) => useDialogs.setState(patch);

export function registerAppActions(registry: ActionRegistry, ctx: AppContext): () => void {
  const { flows, webApi, storage, hosts, localSession } = ctx;
  const browse = () => void flows.browseFolder();
  return registry.register(
    {
      id: "app.open-folder",
      label: "Open folder",
      keys: [{ code: "KeyO", ctrl: true }],
      run: browse,
    },
    {
      id: "app.change-folder",
      label: "Change Folder",
      hint: "Open another folder",
      scope: { needsPhotos: false },
      run: () => {
        const folder = useProject.getState().folder;
        if (folder !== null && settingsReader(storage).importMode() === "select") void flows.openChooser(folder, true);
        else browse();
      },
    },
    {
      id: "app.settings",
      label: "Settings",
      scope: { needsPhotos: false },
      run: () => {
        if (!webApi.preferences.loaded) void webApi.preferences.load();
        openDialog({ settings: true });
      },
    },
    {
      id: "app.tour",
      label: "App Tour",
      scope: { needsPhotos: false },
      disabledReason: () => (seams.startTour ? null : "App Tour"),
      run: () => seams.startTour?.(),
    },
    {
      id: "app.whats-new",
      label: "What's new",
      scope: { needsPhotos: false },
      run: () => openDialog({ whatsNew: true }),
    },
    {
      id: "export.open",
      label: "Export",
      hint: "Export the photos",
      keys: [{ code: "KeyE", ctrl: true }],
      disabledReason: () => (usePhotos.getState().photos.length === 0 ? NO_PHOTOS : null),
      run: () => {
        if (anyDialogOpen()) return false;
        openDialog({ exportDialog: true });
      },
    },
    {
      id: "app.contact",
      label: "Contact us",
      scope: { needsPhotos: false },
      run: () =>
        void openSupportMail(SUPPORT_MAIL, useAppInfo.getState().version, navigator.platform, openUrl, (url) => {
          window.location.href = url;
        }),
    },
    {
      id: "app.manage-account",
      label: "Manage Account",
      scope: { needsPhotos: false },
      visible: () => !localSession,
      run: () => void openUrl(`${hosts.site}/dashboard`).catch(() => undefined),
    },
    {
      id: "app.about",
      label: "About Velmorant",
      scope: { needsPhotos: false },
      run: () => openDialog({ about: true }),
    },
    {
      id: "library.export",
      label: "Export library…",
      hint: "Save profiles, favorites, fonts & logos to a .zip",
      scope: { needsPhotos: false },
      disabledReason: () => (seams.library ? null : "Save profiles, favorites, fonts & logos to a .zip"),
      run: () => seams.library?.exportLibrary(),
    },
    {
      id: "library.import",
      label: "Import library…",
      hint: "Load a library .zip from another machine",
      scope: { needsPhotos: false },
      disabledReason: () => (seams.library ? null : "Load a library .zip from another machine"),
      run: () => seams.library?.importLibrary(),
    },
    {
      id: "app.sign-out",
      label: "Sign Out",
      scope: { needsPhotos: false },
      visible: () => !localSession,
      run: () => void webApi.account.signOut(),
    },
  );
}
