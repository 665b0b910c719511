// The main window's top bar and the account menu.
import { DropdownMenu } from "radix-ui";
import {
  BadgeCheck, CircleUserRound, Download, FileDown, FolderOpen, Info, LogOut, Mail, Settings, Sparkles,
  Upload, UserCog,
} from "lucide-react";
import type { ComponentType } from "react";
import { ActionButton, actionTooltip, useAction } from "../../components/ActionButton";
import { Hint } from "../../components/Hint";
import { useDialogs } from "../../state/dialogs";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { Wordmark } from "./Brand";
import { shownFolderName } from "../../state/folderName";

export const imagesText = (n: number) => `${n} ${n === 1 ? "image" : "images"}`;
export const poiText = (n: number) => `${n} ${n === 1 ? "POI" : "POIs"}`;

export function TopBar() {
  const folder = useProject((p) => p.folder);
  const shown = useProject((p) => p.shown);
  const calibrated = useProject((p) => (p.shown !== null ? !!p.edits[p.shown]?.calibration : false));
  const places = useProject((p) => p.places.length);
  const photos = usePhotos((s) => s.photos);
  const index = shown === null ? -1 : photos.findIndex((p) => p.path === shown);
  return (
    <header className="top-bar" data-testid="top-bar">
      <div className="top-left">
        <Wordmark />
        <span className="top-divider" />
        <Hint text={folder ?? undefined}>
          <span className="top-folder" data-testid="folder-name" data-path={folder ?? ""}>
            <FolderOpen size={14} />
            {shownFolderName(folder)}
          </span>
        </Hint>
        <span className="top-count muted" data-testid="image-count">
          {imagesText(photos.length)}
        </span>
        {calibrated && (
          <span className="top-chip" data-testid="calibrated">
            <BadgeCheck size={13} /> Calibrated
          </span>
        )}
      </div>
      <div className="top-right">
        {index >= 0 && (
          <span className="top-position" data-testid="photo-position">
            {index + 1} / {photos.length}
          </span>
        )}
        <span className="top-pois muted" data-testid="poi-count">
          {poiText(places)}
        </span>
        <span className="top-divider" />
        <AccountMenu />
        <ActionButton id="app.change-folder" elementId="tour-change-folder" className="btn">
          <FolderOpen size={14} /> Change Folder
        </ActionButton>
        <ActionButton id="app.settings" className="btn btn-ghost btn-icon">
          <Settings size={16} />
        </ActionButton>
        <ActionButton id="app.tour" className="btn btn-ghost btn-icon top-tour">
          ?
        </ActionButton>
        <ActionButton id="app.whats-new" className="btn btn-ghost btn-icon">
          <Sparkles size={16} />
        </ActionButton>
        <ActionButton id="export.open" elementId="tour-export-btn" className="btn btn-primary">
          <FileDown size={14} /> Export
        </ActionButton>
      </div>
    </header>
  );
}

function MenuAction(props: { id: string; icon: ComponentType<{ size?: number }>; showHint?: boolean }) {
  const a = useAction(props.id);
  if (!a || (a.visible && !a.visible())) return null;
  const Icon = props.icon;
  const disabled = (a.disabledReason?.() ?? null) !== null;
  return (
    <DropdownMenu.Item className="menu-item" disabled={disabled} onSelect={() => void a.run()} title={actionTooltip(a)}>
      <Icon size={15} />
      <span>
        {a.label}
        {props.showHint && a.hint && <span className="menu-hint">{a.hint}</span>}
      </span>
    </DropdownMenu.Item>
  );
}

export function AccountMenu() {
  const open = useDialogs((d) => d.accountMenu);
  return (
    <DropdownMenu.Root open={open} onOpenChange={(o) => useDialogs.setState({ accountMenu: o })} modal={false}>
      <Hint text="Account">
        <DropdownMenu.Trigger asChild>
          <button type="button" className="btn btn-ghost btn-icon" aria-label="Account" data-testid="account-menu-button">
            <CircleUserRound size={17} />
          </button>
        </DropdownMenu.Trigger>
      </Hint>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={6} data-testid="account-menu">
          <MenuAction id="app.contact" icon={Mail} />
          <MenuAction id="app.manage-account" icon={UserCog} />
          <MenuAction id="app.about" icon={Info} />
          <DropdownMenu.Separator className="menu-separator" />
          <MenuAction id="library.export" icon={Upload} showHint />
          <MenuAction id="library.import" icon={Download} showHint />
          <SignOutItem />
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

function SignOutItem() {
  const a = useAction("app.sign-out");
  if (!a || (a.visible && !a.visible())) return null;
  return (
    <>
      <DropdownMenu.Separator className="menu-separator" />
      <MenuAction id="app.sign-out" icon={LogOut} />
    </>
  );
}

