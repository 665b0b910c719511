// The logo and font libraries, favourites in bundles, library bundles and
// the missing-assets notice.
export { installLibrary, exportLibrary, importLibrary, type LibraryPorts } from "./install";
export { LibraryDialogs } from "./LibraryDialogs";
export { MissingAssetsNotice } from "./MissingAssetsNotice";
export { libraryOps, type LibraryOps } from "./session";
export { documentFontRegistrar, type FontLibrary, type LogoLibrary } from "./stores";
export { profileAssets, type Bundles, type ImportDraft, type ImportSelection } from "./bundles";
