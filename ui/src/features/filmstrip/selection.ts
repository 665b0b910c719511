// The filmstrip's gestures on the shared selection and ratings.
import { selectPhotos, stepPhoto, ratingTargets, type SelectGesture } from "../../domain/selection";
import { usePhotos } from "../../state/photos";
import { setPhotoRating, useProject } from "../../state/project";

const order = () => usePhotos.getState().photos.map((p) => p.path);
const selection = () => {
  const p = useProject.getState();
  return { selected: p.selected, shown: p.shown };
};

export function choosePhoto(path: string, gesture: SelectGesture) {
  useProject.setState(selectPhotos(order(), selection(), path, gesture));
}

export function stepShown(delta: 1 | -1) {
  useProject.setState(stepPhoto(order(), selection(), delta));
}

export function selectAllPhotos() {
  const all = order();
  const { shown } = useProject.getState();
  useProject.setState({ selected: all, shown: shown ?? all[0] ?? null });
}

/** Alt+0..5: the selection when it has two or more photos and holds the shown one, else the shown photo. */
export function rateFromKeys(rating: number) {
  const targets = ratingTargets(selection());
  if (targets.length > 0) setPhotoRating(targets, rating);
}

/** A star above the canvas: rates the shown photo; its current rating clicked clears it. */
export function rateShown(star: number, current: number) {
  const { shown } = useProject.getState();
  if (shown !== null) setPhotoRating([shown], star === current ? 0 : star);
}
