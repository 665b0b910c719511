// The filmstrip: header (folder, count, shown file, stars, sort), the strip
// with selection, ratings and work marks, and their keys.
export { Filmstrip, FilmstripHeader, RatingStars } from "./Filmstrip";
export { registerFilmstripActions } from "./actions";
