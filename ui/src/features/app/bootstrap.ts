// Everything one run of the interface is built on, made once before the first
// screen: the version, the run's modes, the web API context (with this
// device's preferences in a local session), the recorded command layer and
// the folder flows.
import { setApplicationVersion } from "../../api/client";
import { browserStorage, settingsReader, type KeyValueStorage } from "../../domain/settings";
import { commands, type Commands } from "../../platform/commands";
import { isTestBuild, resolveHosts, type Hosts } from "../../platform/hosts";
import { convertFileSrc, getVersion, invoke } from "../../shell";
import { createWebApi, type WebApi } from "../../services/webApi";
import { useModes } from "../../state/modes";
import { useAppInfo } from "../../state/stores";
import { createFolderFlows, type FolderFlows } from "../folder";
import { localPreferences } from "../settings";
import { seams } from "./seams";
import { installTestHooks, installTestRecord, recordingInvoke } from "./testRecord";
import { useDialogs } from "../../state/dialogs";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useSavedEdits } from "../../state/savedEdits";
import { useCanvasModes } from "../../state/canvasModes";
import { useFolderOrigin } from "../../state/folderOrigin";
import { showSlotToast, showToast, useToasts } from "../../state/toasts";
import { registerCanvasTool } from "../canvas";

export interface AppContext {
  testBuild: boolean;
  hosts: Hosts;
  storage: KeyValueStorage | null;
  /** No account service: nothing to sign out of, preferences on this device. */
  localSession: boolean;
  webApi: WebApi;
  commands: Commands;
  flows: FolderFlows;
}

export async function bootstrap(): Promise<AppContext> {
  const testBuild = isTestBuild();
  const storage = browserStorage();
  const hosts = resolveHosts(testBuild, storage);
  // The version goes into every request header and the usage client, which
  // may start as soon as the web API context exists.
  const version = await getVersion().catch(() => null);
  setApplicationVersion(version);
  useAppInfo.setState({ version });
  const read = settingsReader(storage);
  useModes.setState({ flightData: read.exifFirst(), firstStart: !read.walkthroughDone() });

  const record = installTestRecord(testBuild);
  const cmds = commands(record ? recordingInvoke(invoke, record, () => performance.now()) : invoke);
  const webApi = createWebApi(hosts, storage, testBuild, localPreferences(storage));
  const flows = createFolderFlows(
    {
      commands: cmds,
      storage,
      now: () => Date.now(),
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      nextFrame: beforeNextFrame,
      assetUrl: convertFileSrc,
      log: (...a) => console.log(...a),
      track: (event, props) => webApi.usage.send({ name: event, props } as Parameters<WebApi["usage"]["send"]>[0]),
    },
    seams.folder,
  );
  installTestHooks(testBuild, {
    stores: {
      project: useProject,
      photos: usePhotos,
      dialogs: useDialogs,
      savedEdits: useSavedEdits,
      toasts: useToasts,
      canvasModes: useCanvasModes,
      folderOrigin: useFolderOrigin,
    },
    showToast,
    showSlotToast,
    registerCanvasTool,
  } as never);
  return { testBuild, hosts, storage, localSession: hosts.accountService === null, webApi, commands: cmds, flows };
}

/**
 * Runs `fn` once, before the next frame; a window that draws no frames
 * (hidden) runs it after 50 ms instead.
 */
function beforeNextFrame(fn: () => void) {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    window.cancelAnimationFrame(frame);
    window.clearTimeout(timer);
    fn();
  };
  const frame = window.requestAnimationFrame(once);
  const timer = window.setTimeout(once, 50);
}

let started: Promise<AppContext> | null = null;

/** The run's one context (the root suspends on it). */
export function appContext(): Promise<AppContext> {
  started ??= bootstrap();
  return started;
}
