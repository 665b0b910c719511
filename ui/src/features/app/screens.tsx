// The screens before the main window: loading, sign-in and the start screen.
import { FolderOpen, ImageUp, Layers, LogOut, MapPin, Printer } from "lucide-react";
import { openUrl } from "../../shell";
import { useFolderOpening } from "../../state/folderOpening";
import { OfflineBanner, UpdateBanner } from "../../components/Banners";
import { Wordmark } from "./Brand";
import { useApp } from "./context";

export function LoadingScreen() {
  return (
    <main className="screen loading-screen" aria-busy="true" data-testid="loading-screen">
      <div className="spinner" />
      <p className="muted">Loading...</p>
    </main>
  );
}

const FEATURES = [
  { icon: MapPin, text: "GPS-accurate POI projection" },
  { icon: Layers, text: "Block marker boundaries" },
  { icon: Printer, text: "High-res export with overlays" },
];

export function SignInScreen() {
  const { webApi, hosts } = useApp();
  return (
    <main className="screen sign-in" data-testid="sign-in-screen">
      <section className="sign-in-intro">
        <Wordmark size="large" />
        <p className="sign-in-tagline">Annotate drone imagery with live data — schools, parks, hospitals and more.</p>
        <ul className="sign-in-features">
          {FEATURES.map(({ icon: Icon, text }) => (
            <li key={text}>
              <span className="sign-in-feature-icon">
                <Icon size={16} />
              </span>
              {text}
            </li>
          ))}
        </ul>
      </section>
      <section className="sign-in-panel">
        <h1>Sign in to continue</h1>
        <p className="muted">Use your Velmorant account — the same account you use on the Velmorant website.</p>
        <button type="button" className="btn btn-primary sign-in-button" onClick={() => void webApi.account.openSignIn()}>
          Sign in
        </button>
        <p className="sign-in-signup muted">
          Don't have an account?{" "}
          <button type="button" className="link-button" onClick={() => void openUrl(`${hosts.site}/sign-up`).catch(() => undefined)}>
            Sign up
          </button>
        </p>
      </section>
    </main>
  );
}

export function StartScreen(props: { onInstall(): void; onDownload(): void }) {
  const { flows, localSession, webApi } = useApp();
  const { busy, reopenMessage, error } = useFolderOpening();
  return (
    <main className="screen start-screen" data-testid="start-screen">
      <div className="start-banners">
        <UpdateBanner onInstall={props.onInstall} onDownload={props.onDownload} />
        <OfflineBanner />
      </div>
      <div className="start-center">
        <Wordmark size="large" />
        <button
          type="button"
          className="drop-zone"
          data-testid="drop-zone"
          disabled={busy}
          onClick={() => void flows.browseFolder()}
        >
          {busy ? (
            <>
              <div className="spinner" />
              <span className="drop-zone-title">Loading…</span>
            </>
          ) : (
            <>
              <span className="drop-zone-icon">
                <ImageUp size={28} />
              </span>
              <span className="drop-zone-title">Drop your image or folder here</span>
              <span className="drop-zone-sub">
                <FolderOpen size={14} /> or click to browse
              </span>
            </>
          )}
        </button>
        {reopenMessage !== null && (
          <p className="start-message" role="status" data-testid="reopen-message">
            {reopenMessage}
          </p>
        )}
        {error !== null && (
          <p className="start-message start-error" role="alert">
            {error}
          </p>
        )}
      </div>
      {!localSession && (
        <button type="button" className="btn btn-ghost start-sign-out" onClick={() => void webApi.account.signOut()}>
          <LogOut size={14} /> Sign Out
        </button>
      )}
    </main>
  );
}
