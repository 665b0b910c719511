// The words of the photographed-address card.
export const ADDRESS_CARD_TITLE = "Photographed address";
export const PIN_CARD_TITLE = "House pin";
export const SKIP_LINK = "Skip: measure from the shoot itself";
export const LEAD_PHOTO_ONLY = "For this photo only: the rest of the folder keeps its address.";
export const LEAD_ANCHOR = "Distances are measured from this photo's anchor for now. Add the photographed address once for the whole folder.";
export const LEAD_ADD = "Add the photographed address for accurate distances to POIs. Or Skip: distances are then measured from the shoot.";
export const PLACEHOLDER_PHOTO = "Search this photo's address...";
export const PLACEHOLDER_FOLDER = "Search the photographed address...";
export const FROM_SHOOT = "Distances measured from the shoot (approximate).";
export const RENAME_HINT = "Double-click to edit the label";
