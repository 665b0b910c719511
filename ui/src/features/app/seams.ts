// Where later features plug into the frame. Each entry is optional: until its
// owner lands, the frame leaves the place empty (no dummy controls).
import type { ComponentType } from "react";
import type { FolderSeams } from "../folder";

export interface AppSeams {
  folder: FolderSeams;
  /** Export library… / Import library… (the library feature). */
  library?: { exportLibrary(): void; importLibrary(): void };
  /** "?": starts the walkthrough (the onboarding feature). */
  startTour?(): void;
  /** The walkthrough overlay, over the start screen and the main window. */
  Walkthrough?: ComponentType;
  /** Banners under the top bar: travel times, export progress. */
  TravelTimeBanner?: ComponentType;
  ExportProgressBar?: ComponentType;
  /** The export dialog's body (the dialog itself is the frame's). */
  ExportDialogBody?: ComponentType;
  /** The AI batch bar between the filmstrip header and the strip. */
  AiBatchBar?: ComponentType;
  /** AI edits or an AI batch are under way (Settings waits for them). */
  aiBusy?(): boolean;
  /** Writes every pending save; false when some could not be written. */
  flushAllSaves?(): Promise<boolean>;
  /** Deletes a photo's sidecar as one of the session's own writes ("Reset Image Edits"). */
  deleteSidecar?(imagePath: string): Promise<unknown>;
  /** The folder question (shoot origin), over the main window. */
  FolderQuestion?: ComponentType;
  /** The shown photo's profile-distance note in Settings. */
  ProfileDistanceNote?: ComponentType;
}

export const seams: AppSeams = { folder: {} };
