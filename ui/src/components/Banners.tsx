import { installingText } from "../domain/updates";
import { useConnectivity, useUpdates } from "../state/stores";

export function OfflineBanner() {
  const offline = useConnectivity((s) => s.offline);
  if (!offline) return null;
  return (
    <div className="banner banner-offline" role="status" data-testid="offline-banner">
      You're offline. Place search and sync are unavailable; local editing works normally.
    </div>
  );
}

export function UpdateBanner(props: { onInstall: () => void; onDownload: () => void }) {
  const { pendingUpdate, manualUpdateVersion, installing, installProgress } = useUpdates();
  if (pendingUpdate) {
    if (installing)
      return (
        <div className="banner banner-update" role="status" data-testid="update-banner">
          <span>{installingText(pendingUpdate.version, installProgress)}</span>
          <span className="banner-note">The app will restart automatically.</span>
        </div>
      );
    return (
      <div className="banner banner-update" role="status" data-testid="update-banner">
        <span>Velmorant v{pendingUpdate.version} is ready to install.</span>
        <button type="button" onClick={props.onInstall}>
          Install &amp; Restart
        </button>
        <button type="button" aria-label="Close" onClick={() => useUpdates.setState({ pendingUpdate: null })}>
          ×
        </button>
      </div>
    );
  }
  if (manualUpdateVersion)
    return (
      <div className="banner banner-update" role="status" data-testid="update-banner">
        <span>Velmorant v{manualUpdateVersion} is available.</span>
        <button type="button" className="link" onClick={props.onDownload}>
          Download
        </button>
        <button type="button" aria-label="Close" onClick={() => useUpdates.setState({ manualUpdateVersion: null })}>
          ×
        </button>
      </div>
    );
  return null;
}
