// Placeholder; the filmstrip feature fills it in.
export function FilmstripHeader() {
  return null;
}
export function Filmstrip(_props: { batchBar?: React.ReactNode }) {
  return null;
}
/** The stars above the canvas: rate the shown photo. */
export function RatingStars() {
  return null;
}
