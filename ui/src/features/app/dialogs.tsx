// About, What's new and the export dialog's frame.
import { useState } from "react";
import { focusPrimary } from "../../components/dialogFocus";
import { Checkbox, Dialog } from "radix-ui";
import { Check, FileDown, Sparkles } from "lucide-react";
import { openUrl } from "../../shell";
import { useDialogs } from "../../state/dialogs";
import { useAppInfo } from "../../state/stores";
import { Logo } from "./Brand";
import { useApp } from "./context";
import { seams } from "./seams";
import { dismissWhatsNew, INTERFACE_VERSION, WHATS_NEW } from "./whatsNew";

const open = (url: string) => void openUrl(url).catch((e: unknown) => console.warn("[App] could not open", url, e));

export function AboutDialog() {
  const isOpen = useDialogs((d) => d.about);
  const version = useAppInfo((s) => s.version) ?? INTERFACE_VERSION;
  const { hosts } = useApp();
  const siteLabel = hosts.site.replace(/^https?:\/\//, "");
  return (
    <Dialog.Root open={isOpen} onOpenChange={(o) => useDialogs.setState({ about: o })}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog about-dialog" data-testid="about-dialog" aria-describedby={undefined} onOpenAutoFocus={focusPrimary}>
          <div className="about-body">
            <Logo size={64} />
            <Dialog.Title className="about-name">Velmorant</Dialog.Title>
            <p className="about-version">Version {version}</p>
            <p className="muted">Drone photo annotation tool</p>
            <button type="button" className="link-button" onClick={() => open(hosts.site)}>
              {siteLabel}
            </button>
            <div className="about-links">
              <button type="button" className="link-button" onClick={() => open(`${hosts.site}/terms`)}>
                Terms of Service
              </button>
              <span className="muted">·</span>
              <button type="button" className="link-button" onClick={() => open(`${hosts.site}/privacy`)}>
                Privacy Policy
              </button>
            </div>
          </div>
          <div className="dialog-footer">
            <Dialog.Close asChild>
              <button type="button" className="btn" data-autofocus>
                Close
              </button>
            </Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function WhatsNewDialog() {
  const isOpen = useDialogs((d) => d.whatsNew);
  const version = useAppInfo((s) => s.version) ?? INTERFACE_VERSION;
  const { storage } = useApp();
  const [dontShow, setDontShow] = useState(true);
  const gotIt = () => {
    dismissWhatsNew(storage, version, dontShow);
    useDialogs.setState({ whatsNew: false });
  };
  return (
    <Dialog.Root
      open={isOpen}
      onOpenChange={(o) => {
        if (o) setDontShow(true);
        useDialogs.setState({ whatsNew: o });
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog whats-new" data-testid="whats-new-dialog" aria-describedby={undefined} onOpenAutoFocus={focusPrimary}>
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">
              <Sparkles size={17} /> What's new in {version}
            </Dialog.Title>
          </div>
          <div className="dialog-body">
            <p className="whats-new-line muted">{WHATS_NEW.line}</p>
            <ul className="whats-new-items">
              {WHATS_NEW.items.map((it) => (
                <li key={it.title}>
                  <h3>{it.title}</h3>
                  <p>{it.text}</p>
                </li>
              ))}
            </ul>
          </div>
          <div className="dialog-footer">
            <label className="check-row">
              <Checkbox.Root
                className="checkbox"
                checked={dontShow}
                onCheckedChange={(c) => setDontShow(c === true)}
                data-testid="whats-new-dont-show"
              >
                <Checkbox.Indicator>
                  <Check size={12} strokeWidth={3} />
                </Checkbox.Indicator>
              </Checkbox.Root>
              Don't show this again
            </label>
            <span className="spacer" />
            <button type="button" className="btn btn-primary" onClick={gotIt} data-autofocus>
              Got it
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/**
 * The export dialog's frame; the export feature supplies its body (with its
 * footer). While it is open only Escape works, closing it.
 */
export function ExportDialog() {
  const isOpen = useDialogs((d) => d.exportDialog);
  const Body = seams.ExportDialogBody;
  return (
    <Dialog.Root open={isOpen} onOpenChange={(o) => useDialogs.setState({ exportDialog: o })}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog export-dialog"
          data-testid="export-dialog"
          aria-describedby={undefined}
          onOpenAutoFocus={focusPrimary}
        >
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">
              <FileDown size={17} /> Export Images
            </Dialog.Title>
          </div>
          {Body ? <Body /> : <div className="dialog-body" />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
