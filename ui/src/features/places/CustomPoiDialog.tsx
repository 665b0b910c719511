// "New custom POI": the spot clicked on the photo gets a name (and may be
// starred to reuse it in other projects), then joins the project by hand.
import { useState } from "react";
import { Dialog } from "radix-ui";
import { MapPin } from "lucide-react";
import { placesView, usePlacesUi } from "./session";

export const CUSTOM_POI_PLACEHOLDER = "POI name (e.g. Pool, Gazebo, Lot 4)";

export const customPoiName = (typed: string) => typed.trim() || "Custom POI";

/** What a custom POI becomes in the project: named as typed (or "Custom POI"), no address. */
export function customPoiPlace(at: { lat: number; lon: number }, typed: string) {
  const name = customPoiName(typed);
  return { name, customName: name, lat: at.lat, lon: at.lon, address: "" };
}

export const locatedText = (lat: number, lon: number) =>
  `Located at ${lat.toFixed(6)}, ${lon.toFixed(6)}. Name it and optionally save it to your library to reuse later.`;

/** Adds the named spot by hand; starred when asked. */
export function createCustomPoi(pending: { path: string; lat: number; lon: number }, typed: string, star: boolean) {
  const ops = placesView().ops;
  const place = ops.addPlaceByHand(customPoiPlace(pending, typed), pending.path, "custom");
  if (star) ops.toggleStar(place, pending.path);
}

function DialogBody(props: { pending: { path: string; lat: number; lon: number }; close(): void }) {
  const [name, setName] = useState("");
  const [star, setStar] = useState(false);
  const create = () => {
    createCustomPoi(props.pending, name, star);
    props.close();
  };
  return (
    <>
      <div className="dialog-header">
        <Dialog.Title className="dialog-title">
          <MapPin size={16} /> New custom POI
        </Dialog.Title>
      </div>
      <div className="dialog-body custom-poi-body">
        <Dialog.Description className="custom-poi-located" data-testid="custom-poi-located">
          {locatedText(props.pending.lat, props.pending.lon)}
        </Dialog.Description>
        <input
          className="custom-poi-name"
          data-testid="custom-poi-name"
          aria-label="POI name"
          placeholder={CUSTOM_POI_PLACEHOLDER}
          autoFocus
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              create();
            }
          }}
        />
        <label className="custom-poi-star">
          <input type="checkbox" checked={star} onChange={(e) => setStar(e.target.checked)} data-testid="custom-poi-star" />
          Save to library (reuse across projects)
        </label>
      </div>
      <div className="dialog-footer">
        <button type="button" className="btn" onClick={props.close} data-testid="custom-poi-cancel">
          Cancel
        </button>
        <button type="button" className="btn btn-primary" onClick={create} data-testid="custom-poi-create">
          Create
        </button>
      </div>
    </>
  );
}

export function CustomPoiDialog() {
  const pending = usePlacesUi((u) => u.pending);
  const close = () => usePlacesUi.setState({ pending: null });
  return (
    <Dialog.Root open={pending !== null} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog custom-poi-dialog" data-testid="custom-poi-dialog">
          {pending && <DialogBody key={`${pending.lat},${pending.lon}`} pending={pending} close={close} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
