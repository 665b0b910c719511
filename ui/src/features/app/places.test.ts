// What a label's distance reads on a photo: measured from the photo's own
// origin, else the folder's, else its house pin; a point measures flat
// distances, a drone origin the projection's distance; with none in flight
// data there is no distance; travel data replace either.
import { beforeEach, describe, expect, it } from "vitest";
import type { PhotoEditState, ProjectedPoi, ShootOrigin } from "../../domain/photoEdit";
import { useFolderOrigin } from "../../state/folderOrigin";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useModes } from "../../state/modes";
import { useTravelTimes } from "../../state/travelTimes";
import { usePlacesUi } from "../places";
import { labelTextOf } from "./places";

const A = "/f/a.jpg";
const poi: ProjectedPoi = { id: "p", name: "P", x: 0, y: 0, visible: true, distance: 321, bearing: 0 };
// 0.01° of latitude north of the address: 1112 m.
const address: ShootOrigin = { kind: "address", lat: 47, lon: 8, name: "Home", address: "1 Main St" };

beforeEach(() => {
  usePhotos.setState({ photos: [{ path: A, exif: { lat: 47.001, lon: 8.001 } } as never] });
  useProject.setState({ places: [{ id: "p", name: "P", lat: 47.01, lon: 8, address: "" }], edits: { [A]: {} } });
  useTravelTimes.setState({ data: null, failed: false });
  useModes.setState({ flightData: true });
  usePlacesUi.setState({
    prefs: { units: "metric", metricKm: false, distanceMeasure: "straight", distanceDisplay: "distance", searchRadius: {} },
  });
});

describe("a label's distance on a photo", () => {
  it.each([
    ["no origin and no house pin: no distance", null, {}, null],
    ["no origin, a house pin: flat distance from the pin", null, { anchor: { lat: 47.005, lon: 8 } }, "556m"],
    ["the folder's address: flat distance from it", address, {}, "1112m"],
    ["the photo's own drone origin wins over the folder's address", address, { origin: { kind: "drone", scope: "photo" } }, "321m"],
    ["the photo's own camera point", null, { origin: { kind: "camera", lat: 47.005, lon: 8, scope: "photo" } }, "556m"],
  ] as const)("%s", (_n, folder, state, text) => {
    useFolderOrigin.setState({ origin: folder });
    useProject.setState({ edits: { [A]: state as PhotoEditState } });
    expect(labelTextOf(A, poi)).toBe(text);
  });

  it("calibration mode without an anchor measures from the drone; the folder's origin does not count there", () => {
    useModes.setState({ flightData: false });
    expect(labelTextOf(A, poi)).toBe("321m");
    useFolderOrigin.setState({ origin: address });
    expect(labelTextOf(A, poi)).toBe("321m");
  });

  it("a projected place gone from the list keeps its projected distance only with an origin", () => {
    const gone = { ...poi, id: "gone" };
    useFolderOrigin.setState({ origin: null });
    expect(labelTextOf(A, gone)).toBeNull();
    useFolderOrigin.setState({ origin: address });
    expect(labelTextOf(A, gone)).toBe("321m");
  });

  it("takes the drive time from the origin in use", () => {
    useFolderOrigin.setState({ origin: address });
    usePlacesUi.setState((u) => ({ prefs: { ...u.prefs, distanceDisplay: "driveTime" } }));
    useTravelTimes.setState({
      data: { mode: "drive", noRoute: new Set(), times: new Map([["47.000,8.000|p", { seconds: 720, meters: 1500 }]]) },
    });
    expect(labelTextOf(A, poi)).toBe("12 min drive");
    useFolderOrigin.setState({ origin: { kind: "drone" } }); // now from the drone, which has no times
    expect(labelTextOf(A, poi)).toBe("321m");
  });
});
