// The folder flows over injected ports: opening (directly, by the folder
// dialog, by a drop, through the chooser or the navigator) and the start-up
// reopening of the last folder.
import type { DropTarget } from "../../domain/dragDrop";
import { markReopening, settingsReader } from "../../domain/settings";
import { ThumbnailQueue } from "../../domain/thumbnailQueue";
import { useDialogs } from "../../state/dialogs";
import { useFolderOpening } from "../../state/folderOpening";
import { useThumbnailQueue } from "../../state/thumbnails";
import { tickedInOrder } from "./chooserModel";
import { asPaths, byName, createOpening } from "./opening";
import type { FolderPorts, FolderSeams, OpenOptions } from "./ports";
import { checkWithLimit, reopenDecision, reopenMessage, type ReopenRefusal } from "./reopen";
import { asEntries, useChooser, useNavigator, type NavigatorEntry } from "./store";

export type { FolderPorts, FolderSeams, OpenOptions } from "./ports";

/** Where a navigator row was clicked: the main window's panel or the chooser's "FOLDERS". */
export type NavigatorPlace = "panel" | "chooser";

export interface FolderFlows {
  /** Opens a folder (only `chosen` of its photos when given); rejects when it cannot be listed. */
  openFolder(path: string, chosen?: readonly string[] | null, opts?: OpenOptions): Promise<void>;
  /** The folder dialog; the answer opens in the current import mode. */
  browseFolder(): Promise<void>;
  /** The photo chooser for a folder. */
  openChooser(path: string, keepOpenWhenEmpty: boolean): Promise<void>;
  /** A drop on the window, resolved to its folder. */
  openDropped(target: DropTarget): Promise<void>;
  reopenLastFolder(): Promise<void>;
  /** The session's thumbnail queue (the chooser and the filmstrip share it). */
  readonly thumbnails: ThumbnailQueue;
  closeChooser(): void;
  /** "Load all" and "Load {k} photos". */
  loadFromChooser(which: "all" | "ticked"): Promise<void>;
  /** The chooser's "Browse…": the folder dialog, shown in the chooser. */
  browseInChooser(): Promise<void>;
  loadNavigatorRoots(): Promise<void>;
  toggleNavigatorRow(entry: NavigatorEntry): Promise<void>;
  openNavigatorRow(entry: NavigatorEntry, place: NavigatorPlace): Promise<void>;
}

export function createFolderFlows(ports: FolderPorts, seams: FolderSeams = {}): FolderFlows {
  const opening = createOpening(ports, seams);
  const thumbnails =
    ports.thumbnails ??
    new ThumbnailQueue({
      readThumbnail: ports.commands.readThumbnailBase64,
      readImage: ports.commands.readImageBase64,
      assetUrl: ports.assetUrl,
      log: ports.log,
    });
  useThumbnailQueue.setState({ queue: thumbnails });
  // Folders the user picked; a start-up reopening that finds a newer pick drops its result.
  let userChoices = 0;
  let chooserRequests = 0;
  let rootsAsked = false;

  const importMode = () => settingsReader(ports.storage).importMode();

  /** Opens and shows a failure where the user started (the start screen). */
  async function openShown(path: string, chosen: readonly string[] | null, opts: OpenOptions = {}) {
    try {
      await opening.openFolder(path, chosen, opts);
    } catch (e) {
      ports.log(`[Import] opening ${path} failed:`, e);
      useFolderOpening.setState({ busy: false, error: String(e) });
    }
  }

  function openFolder(path: string, chosen: readonly string[] | null = null, opts: OpenOptions = {}) {
    userChoices++;
    return opening.openFolder(path, chosen, opts);
  }

  async function openChooser(path: string, keepOpenWhenEmpty: boolean) {
    userChoices++;
    const request = ++chooserRequests;
    useDialogs.setState({ chooser: { path, keepOpenWhenEmpty } });
    useChooser.setState({
      request,
      path,
      listing: true,
      photos: [],
      edited: new Set(),
      scanFailed: false,
      filter: "all",
      ticked: new Set(),
      lastClicked: null,
    });
    const [photos, edited] = await Promise.all([
      ports.commands.listImages(path).then(asPaths, (e: unknown) => {
        ports.log(`[Import] folder listing failed for ${path}:`, e);
        return null;
      }),
      ports.commands.scanSidecars(path).then(asPaths, (e: unknown) => {
        ports.log(`[Import] sidecar scan failed for ${path}; no photo is marked Edited:`, e);
        return null;
      }),
    ]);
    if (useChooser.getState().request !== request || useDialogs.getState().chooser === null) return;
    if (photos !== null && photos.length === 0 && !keepOpenWhenEmpty) {
      useDialogs.setState({ chooser: null });
      await openShown(path, null);
      return;
    }
    const list = byName(photos ?? []);
    const listed = new Set(list);
    useChooser.setState({
      listing: false,
      photos: list,
      edited: new Set((edited ?? []).filter((p) => listed.has(p))),
      scanFailed: edited === null,
      ticked: new Set(list),
    });
  }

  /** A folder the user picked, opened in the current import mode. */
  async function openPicked(path: string) {
    if (importMode() === "select") await openChooser(path, false);
    else {
      userChoices++;
      await openShown(path, null);
    }
  }

  async function pickFolder(): Promise<string | null> {
    try {
      return await ports.commands.openFolder();
    } catch (e) {
      ports.log("[Import] folder dialog failed:", e);
      return null;
    }
  }

  async function reopenLastFolder() {
    const decision = reopenDecision(ports);
    if (decision.kind === "skip") return;
    const refuse = (why: ReopenRefusal) => useFolderOpening.setState({ reopenMessage: reopenMessage(why, decision.path) });
    if (decision.kind === "refuse") return refuse(decision.why);
    const choice = userChoices;
    const word = await checkWithLimit(ports, decision.path);
    if (userChoices !== choice) return;
    if (word !== "ok") return refuse(word as ReopenRefusal);
    markReopening(ports.storage, decision.path);
    await openShown(decision.path, null, { reopened: true });
  }

  async function loadNavigatorRoots() {
    if (rootsAsked) return;
    rootsAsked = true;
    try {
      useNavigator.setState({ roots: asEntries(await ports.commands.getNavigatorRoots()) });
    } catch (e) {
      ports.log("[Navigator] Failed to list:", "roots", e);
      useNavigator.setState({ roots: [] });
    }
  }

  async function toggleNavigatorRow(entry: NavigatorEntry) {
    const nav = useNavigator.getState();
    if (nav.loading[entry.path]) return;
    if (nav.expanded[entry.path]) {
      useNavigator.setState((s) => ({ expanded: { ...s.expanded, [entry.path]: false } }));
      return;
    }
    useNavigator.setState((s) => ({ loading: { ...s.loading, [entry.path]: true } }));
    let children: NavigatorEntry[] | null = null;
    try {
      children = asEntries(await ports.commands.listDirectories(entry.path));
    } catch (e) {
      ports.log("[Navigator] Failed to list:", entry.path, e);
    }
    useNavigator.setState((s) => ({
      loading: { ...s.loading, [entry.path]: false },
      expanded: { ...s.expanded, [entry.path]: children !== null },
      children: children === null ? s.children : { ...s.children, [entry.path]: children },
    }));
  }

  async function openNavigatorRow(entry: NavigatorEntry, place: NavigatorPlace) {
    if (entry.image_count > 0) {
      if (place === "chooser") await openChooser(entry.path, true);
      else await openPicked(entry.path);
    } else if (entry.has_children) {
      await toggleNavigatorRow(entry);
    }
  }

  return {
    openFolder,
    openChooser,
    reopenLastFolder,
    thumbnails,
    loadNavigatorRoots,
    toggleNavigatorRow,
    openNavigatorRow,
    async browseFolder() {
      const path = await pickFolder();
      if (path !== null) await openPicked(path);
    },
    async openDropped(target) {
      await openPicked(target.folder);
    },
    closeChooser() {
      chooserRequests++;
      useDialogs.setState({ chooser: null });
    },
    async loadFromChooser(which) {
      const c = useChooser.getState();
      if (c.path === null || c.listing) return;
      const chosen = which === "all" ? null : tickedInOrder(c.photos, c.ticked);
      if (chosen !== null && chosen.length === 0) return;
      useDialogs.setState({ chooser: null });
      userChoices++;
      await openShown(c.path, chosen);
    },
    async browseInChooser() {
      const path = await pickFolder();
      if (path !== null) await openChooser(path, true);
    },
  };
}
