import { installingText } from "../domain/updates";
import { useConnectivity, useUpdates } from "../state/stores";
import { useProject } from "../state/project";
import { useSavedEdits } from "../state/savedEdits";
import { NOT_LISTED_MESSAGE, NOT_LISTED_TITLE, saveFailedNotice, TRY_AGAIN_LABEL, unsavedLine } from "../state/sidecarFolder";

/** While saves into the open folder fail: which folder, why, and how many photos wait. */
export function SaveFailedBanner() {
  const failure = useSavedEdits((s) => s.saveFailure);
  if (!failure) return null;
  return (
    <div className="banner banner-warning" role="alert" data-testid="save-failed-banner">
      <strong className="banner-title">{saveFailedNotice(failure.folder, failure.cause)}</strong>
      <span>{unsavedLine(failure.unsaved.length)}</span>
    </div>
  );
}

/** On the shown photo while the folder's saved edits could not be listed. */
export function SavedEditsBanner() {
  const shown = useProject((p) => p.shown);
  const unlisted = useSavedEdits((s) => shown !== null && s.byPath[shown] === "unlisted");
  const retry = useSavedEdits((s) => s.retryListing);
  if (!unlisted) return null;
  return (
    <div className="banner banner-warning" role="alert" data-testid="saved-edits-banner">
      <strong className="banner-title">{NOT_LISTED_TITLE}</strong>
      <span>{NOT_LISTED_MESSAGE}</span>
      {retry && (
        <button type="button" onClick={retry} data-testid="saved-edits-retry">
          {TRY_AGAIN_LABEL}
        </button>
      )}
    </div>
  );
}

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
