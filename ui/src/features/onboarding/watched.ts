// The watched inputs as the views see them (the application keeps them current).
import { create } from "zustand";
import type { Watched } from "./progress";

export const useWatched = create<Watched>(() => ({
  flightData: true,
  localSession: false,
  hasImage: false,
  hasAnchor: false,
  calibrated: false,
  hasPlaces: false,
  hasEnabledPlaces: false,
  exportCount: 0,
  sampleOpen: false,
  exifRead: false,
  hasGps: false,
  gpsNotice: "",
  exportDialogOpen: false,
  hasOrigin: false,
  noPoseNotice: null,
}));
