// Preview: the label geometry shared with the export, label and marker boxes,
// text measuring, the boundary outline, marker and icon outlines, and the
// label fonts.
import "./labelFonts.css";

export { currentTextEngine, textEngineOf, type EngineClues, type TextEngine } from "./engine";
export { F, I, MAX, MIN, R, U, lineBox, type LineBox } from "./numbers";
export {
  LABEL_GEOMETRY,
  addressBadge,
  anchorDotCentre,
  anchorLabelSize,
  badgeSize,
  baseDotReach,
  borderPixels,
  distanceSize,
  iconBadge,
  labelSizes,
  leader,
  logoDrawnSize,
  markerPicture,
  minimalLabel,
  minimalSize,
  nameSize,
  pill,
  suffixGap,
  type BadgeInput,
  type BadgeLayout,
  type IconLayout,
  type LabelSizes,
  type LeaderLayout,
  type LeaderRect,
  type MarkerPicture,
  type MinimalInput,
  type MinimalLayout,
  type PillInput,
  type PillLayout,
  type ShadowKind,
} from "./geometry";
export {
  anchorMarkerBox,
  boundaryTextBoxes,
  dotBox,
  freeTextBoxes,
  labelBox,
  lineWidth,
  type AnchorMarkerBoxInput,
  type Box,
  type LabelBox,
  type LabelBoxInput,
  type Measure,
  type Obstacle,
  type TextBoxesInput,
} from "./boxes";
export { collapseLabelText, displayName, hasVisibleText } from "./text";
export {
  MEASURE_CACHE_LIMIT,
  createTextMeasurer,
  domMeasurePort,
  watchFontLoading,
  type MeasurePort,
  type TextMeasurer,
} from "./measure";
export {
  backgroundOpacity,
  colourWithOpacity,
  dotShadow,
  fullLabelStyle,
  labelBoxShadow,
  labelColours,
  labelKind,
  logoDropShadow,
  markerDropShadow,
  minimalTextShadow,
  type LabelColours,
  type LabelKind,
} from "./style";
export { boundaryCommands, boundaryPath, pathNumber, tracePath, type PathCommand, type PathPoint } from "./boundaryPath";
export { CATEGORY_ICONS, ICON_STROKE_WIDTH, MARKER_OUTLINES, categoryIcon, type IconName, type MarkerOutline } from "./markers";
export { LABEL_FONT_FAMILIES, cssFont, labelFont, type LabelFont } from "./fonts";
