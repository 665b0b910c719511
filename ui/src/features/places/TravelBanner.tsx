// The banner row's notice while travel times could not be loaded and the
// labels show distances.
import { useProject } from "../../state/project";
import { useTravelTimes } from "../../state/travelTimes";
import { wantsTravelText } from "./records";
import { usePlacesUi } from "./session";

export const TRAVEL_BANNER = "Travel times could not be loaded: labels show straight-line distances until they load.";
export const ROUTE_BANNER = "Route distances could not be loaded: labels show straight-line distances until they load.";

export function TravelTimeBanner() {
  const failed = useTravelTimes((t) => t.failed);
  const showDistance = useProject((p) => p.labelStyle?.showDistance !== false);
  const wanted = usePlacesUi((u) => wantsTravelText(u.prefs));
  if (!failed || !showDistance) return null;
  return (
    <div className="banner banner-warning" role="status" data-testid="travel-banner">
      <span>{wanted ? TRAVEL_BANNER : ROUTE_BANNER}</span>
    </div>
  );
}
