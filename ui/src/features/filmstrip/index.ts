// The filmstrip: header (folder, count, shown file, stars, sort), the strip
// with selection, ratings and work marks, and their keys.
export { Filmstrip, type FilmstripProps } from "./Filmstrip";
export { FilmstripHeader } from "./FilmstripHeader";
export { RatingStars } from "./RatingStars";
export { registerFilmstripActions, RATE_ACTION } from "./actions";
