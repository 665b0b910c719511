// The cards at the top of POI Search in flight-data mode: the photographed
// address (where this photo's distances are measured from, and how to change
// it) and, for an address, the house pin.
import { useState } from "react";
import { Home, MapPin } from "lucide-react";
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { AddressSearchBox } from "../place-search";
import { positionOf } from "../positioning";
import {
  ADDRESS_CARD_TITLE,
  FROM_SHOOT,
  LEAD_ADD,
  LEAD_ANCHOR,
  LEAD_PHOTO_ONLY,
  PIN_CARD_TITLE,
  PLACEHOLDER_FOLDER,
  PLACEHOLDER_PHOTO,
  SKIP_LINK,
} from "./cardTexts";
import { EditableName } from "./EditableName";
import { addressOrigin } from "./flows";
import { HOUSE_PIN_TEXTS, housePinStatus } from "./housePin";
import { distanceOrigin, effectiveOrigin } from "./records";
import { originSession } from "./session";
import "./origin.css";

type Changing = "photo" | "folder" | null;

interface CardProps {
  path: string;
  state: PhotoEditState | undefined;
  folder: ShootOrigin | null;
}

function Card(props: { title: string; warn?: boolean; id?: string; testId: string; icon: typeof Home; children: React.ReactNode }) {
  const Icon = props.icon;
  return (
    <section className={`origin-card ${props.warn ? "is-warning" : ""}`} id={props.id} data-testid={props.testId}>
      <h3 className="origin-card-title">
        <Icon size={13} />
        {props.title}
      </h3>
      {props.children}
    </section>
  );
}

function AddressForm({ path, changing, lead, onDone }: { path: string; changing: Changing; lead: string; onDone(): void }) {
  const { flows } = originSession();
  const photo = changing === "photo";
  const run = async (step: Promise<boolean>) => {
    if (await step) onDone();
  };
  return (
    <>
      <p className="origin-lead" data-testid="origin-lead">
        {lead}
      </p>
      <AddressSearchBox
        placeholder={photo ? PLACEHOLDER_PHOTO : PLACEHOLDER_FOLDER}
        testId="origin-address-box"
        onPlace={(p) => void run(photo ? flows.setPhotoOrigin(addressOrigin(p), path) : flows.setFolderOrigin(addressOrigin(p)))}
      />
      <div className="origin-actions">
        <button
          type="button"
          className="link-button"
          onClick={() => void run(flows.skipToShoot(photo ? { scope: "photo", path } : { scope: "folder" }))}
        >
          {SKIP_LINK}
        </button>
        {changing && (
          <button type="button" className="btn btn-ghost" onClick={onDone}>
            Cancel
          </button>
        )}
      </div>
    </>
  );
}

function ShootForm({ path, own, folder, change }: { path: string; own: ShootOrigin | null; folder: ShootOrigin | null; change(c: Changing): void }) {
  const { flows } = originSession();
  return (
    <>
      <p className="origin-lead">{FROM_SHOOT}</p>
      <div className="origin-actions">
        <button type="button" className="btn" onClick={() => change(own ? "photo" : "folder")}>
          Add the address
        </button>
        {!own && folder?.kind === "drone" && (
          <button type="button" className="btn btn-ghost" onClick={() => void flows.skipToShoot({ scope: "folder" })}>
            Measure from the shoot
          </button>
        )}
        {own && (
          <button type="button" className="btn btn-ghost" onClick={() => void flows.setPhotoOrigin(null, path)}>
            Use the folder's
          </button>
        )}
      </div>
    </>
  );
}

function AddressShown({ path, origin, own, change }: { path: string; origin: Extract<ShootOrigin, { kind: "address" }>; own: boolean; change(c: Changing): void }) {
  const { flows } = originSession();
  return (
    <>
      <div className="origin-address">
        <EditableName name={origin.name} onRename={(t) => flows.renameAddress(path, t)} />
        {origin.address && origin.address !== origin.name && (
          <span className="origin-formatted" data-testid="origin-formatted">
            {origin.address}
          </span>
        )}
        <span className="origin-scope" data-testid="origin-scope">
          {own ? "This photo only" : "Whole folder"}
        </span>
      </div>
      <div className="origin-actions">
        {own ? (
          <>
            <button type="button" className="btn" onClick={() => void flows.setPhotoOrigin(null, path)}>
              Use the folder's
            </button>
            <button type="button" className="btn btn-ghost" onClick={() => change("photo")}>
              Change for this photo
            </button>
          </>
        ) : (
          <>
            <button type="button" className="btn" onClick={() => change("folder")}>
              Change
            </button>
            <button type="button" className="btn btn-ghost" onClick={() => change("photo")}>
              This photo only
            </button>
            <button type="button" className="btn btn-ghost" onClick={() => void flows.setFolderOrigin(null)}>
              Remove
            </button>
          </>
        )}
      </div>
    </>
  );
}

function AddressCard({ path, state, folder }: CardProps) {
  const [changing, setChanging] = useState<{ path: string; what: Changing }>({ path, what: null });
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif);
  const showDistance = useProject((p) => (p.labelStyle?.showDistance as boolean | undefined) ?? LABEL_STYLE_DEFAULTS.showDistance);
  // Changing belongs to the photo it was started on.
  const what = changing.path === path ? changing.what : null;
  const change = (w: Changing) => setChanging({ path, what: w });
  const own = state?.origin ?? null;
  const origin = effectiveOrigin(own, folder);
  const measured = distanceOrigin({ own, folder, anchor: state?.anchor ?? null, drone: positionOf(exif), flightData: true });
  let body: React.ReactNode;
  if (what || !origin) {
    const lead = what === "photo" ? LEAD_PHOTO_ONLY : measured?.from === "anchor" ? LEAD_ANCHOR : LEAD_ADD;
    body = <AddressForm key={`${path}-${what}`} path={path} changing={what} lead={lead} onDone={() => change(null)} />;
  } else if (origin.kind === "address") body = <AddressShown path={path} origin={origin} own={!!own} change={change} />;
  else body = <ShootForm path={path} own={own} folder={folder} change={change} />;
  return (
    <Card title={ADDRESS_CARD_TITLE} id="onboarding-anchor-address" testId="origin-address-card" icon={Home} warn={showDistance && !measured}>
      {body}
    </Card>
  );
}

function HousePinCard({ path, state, folder }: CardProps) {
  const { flows, settings } = originSession();
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif);
  const status = housePinStatus(exif, state, folder, settings);
  if (!status) return null;
  return (
    <Card title={PIN_CARD_TITLE} testId="origin-pin-card" icon={MapPin}>
      <p className="origin-lead" data-testid="origin-pin-text">
        {HOUSE_PIN_TEXTS[status.pin]}
      </p>
      {(status.pin === "hand" || status.labelMoved) && (
        <div className="origin-actions">
          {status.pin === "hand" && (
            <button type="button" className="link-button" onClick={() => flows.pinBackToAddress(path)}>
              Back to the address position
            </button>
          )}
          {status.labelMoved && (
            <button type="button" className="link-button" onClick={() => flows.resetPinLabel(path)}>
              Reset label position
            </button>
          )}
        </div>
      )}
    </Card>
  );
}

/** Both cards, above the POI Search heading. */
export function OriginCards({ path }: { path: string | null }) {
  const flightData = useModes((m) => m.flightData);
  const state = useProject((p) => (path === null ? undefined : p.edits[path]));
  const folder = useFolderOrigin((o) => o.origin);
  if (!flightData || path === null) return null;
  return (
    <div className="origin-cards" data-testid="origin-cards">
      <AddressCard path={path} state={state} folder={folder} />
      <HousePinCard path={path} state={state} folder={folder} />
    </div>
  );
}
