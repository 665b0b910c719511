import { useEffect, useMemo, useState } from "react";
import { convertFileSrc, getVersion, invoke, openUrl } from "./shell";
import { setApplicationVersion } from "./api/client";
import { OfflineBanner, UpdateBanner } from "./components/Banners";
import { browserStorage, settingsReader } from "./domain/settings";
import { openSupportMail } from "./domain/supportMail";
import { commands } from "./platform/commands";
import { DOWNLOAD_PAGE, SUPPORT_MAIL, isTestBuild, resolveHosts } from "./platform/hosts";
import { startConnectivityProbe } from "./services/connectivity";
import { installDropHandler } from "./services/dragDrop";
import { subscribeNativeEvents } from "./services/nativeEvents";
import { scheduleUpdateCheck, startInstall, updatePorts } from "./services/updates";
import { createWebApi } from "./services/webApi";
import { onHiresReady } from "./state/photos";
import { useAppInfo } from "./state/stores";
import { installTestRecord, recordingInvoke } from "./features/app/testRecord";

// Start page until the full interface lands: it already runs the shell glue
// (version, events, drops, connectivity, updates) that the views build on.
export function App() {
  const [folder, setFolder] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const version = useAppInfo((s) => s.version);
  const testBuild = useMemo(isTestBuild, []);
  const hosts = useMemo(() => resolveHosts(testBuild, browserStorage()), [testBuild]);
  const ports = useMemo(() => updatePorts(hosts.site), [hosts]);
  const cmds = useMemo(() => {
    const record = installTestRecord(testBuild);
    return commands(record ? recordingInvoke(invoke, record, () => performance.now()) : invoke);
  }, [testBuild]);

  useEffect(() => {
    getVersion().then(
      (v) => {
        setApplicationVersion(v);
        useAppInfo.setState({ version: v });
      },
      () => undefined,
    );
  }, []);

  useEffect(() => {
    const storage = browserStorage();
    const api = createWebApi(hosts, storage, testBuild);
    const stops = [
      api.dispose,
      startConnectivityProbe(hosts.probe, hosts.probePeriodMs),
      scheduleUpdateCheck(ports),
      subscribeNativeEvents((items) => onHiresReady(items, convertFileSrc)),
      installDropHandler(cmds.pathIsDir, (t) => {
        // Opening in the importer ("select") or directly belongs to the folder views.
        void settingsReader(storage).importMode();
        setFolder(t.folder);
      }),
    ];
    return () => stops.forEach((s) => s());
  }, [hosts, ports, testBuild, cmds]);

  const openFolder = () => {
    cmds.openFolder().then(
      (path) => {
        setError(null);
        if (path !== null) setFolder(path);
      },
      (e: unknown) => setError(String(e)),
    );
  };

  return (
    <main className="start">
      <OfflineBanner />
      <h1>Velmorant</h1>
      <p className="version" data-testid="version">
        Version {version ?? "unknown"}
      </p>
      <button type="button" onClick={openFolder}>
        Open Folder
      </button>
      {folder !== null && <p data-testid="folder">{folder}</p>}
      <button
        type="button"
        className="link-button"
        onClick={() =>
          void openSupportMail(SUPPORT_MAIL, version, navigator.platform, openUrl, (url) => {
            window.location.href = url;
          })
        }
      >
        Contact us
      </button>
      {error !== null && <p className="error">{error}</p>}
      <UpdateBanner
        onInstall={() => void startInstall(ports)}
        onDownload={() => void openUrl(DOWNLOAD_PAGE).catch(() => undefined)}
      />
    </main>
  );
}
