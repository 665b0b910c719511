// Which picture the canvas shows for a photo: while "before" is held, the
// full-size picture, else the first; otherwise the tone preview, the active
// edited base, the full-size picture, the first picture.
import { editedBaseAssetUrl, type AssetUrl } from "../../domain/assets";
import type { EditedBase } from "../../domain/photoEdit";

export interface PictureInputs {
  photo: { base64: string | null; hires_base64?: string | null } | undefined;
  editedBase: EditedBase | null | undefined;
  /** The shown photo's tone preview URL, when there is one. */
  tonePreview: string | null;
  before: boolean;
  assetUrl: AssetUrl;
}

export interface CanvasPicture {
  src: string | null;
  /** The picture is the edited base (its failure switches the edited base off). */
  edited: boolean;
  /** The picture is the tone preview. */
  toned: boolean;
}

function plainPicture(photo: PictureInputs["photo"]): string | null {
  return photo ? photo.hires_base64 || photo.base64 || null : null;
}

/** The picture the tone preview is computed from: the active edited base, the full-size picture, the first. */
export function tonePreviewSource(i: Pick<PictureInputs, "photo" | "editedBase" | "assetUrl">): string | null {
  if (!i.photo) return null;
  if (i.editedBase?.active && i.editedBase.cachePath) return editedBaseAssetUrl(i.assetUrl, i.editedBase.cachePath);
  return plainPicture(i.photo);
}

export function canvasPicture(i: PictureInputs): CanvasPicture {
  if (!i.photo) return { src: null, edited: false, toned: false };
  if (i.before) return { src: plainPicture(i.photo), edited: false, toned: false };
  if (i.tonePreview) return { src: i.tonePreview, edited: false, toned: true };
  const edited = !!i.editedBase?.active && !!i.editedBase.cachePath;
  return { src: tonePreviewSource(i), edited, toned: false };
}
