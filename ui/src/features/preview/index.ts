// Preview: the label geometry shared with the export, label and marker boxes,
// text measuring, the boundary outline, marker and icon outlines, and the
// label fonts.
import "./labelFonts.css";

export { currentTextEngine, textEngineOf, type EngineClues, type TextEngine } from "./engine";
export { F, I, MAX, MIN, R, U, lineBox, type LineBox } from "./numbers";
export {
  LABEL_GEOMETRY,
  LOGO_UNREADABLE,
  addressBadge,
  anchorDotCentre,
  anchorLabelSize,
  arrowSteps,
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
  previewLegs,
  suffixGap,
  textBackground,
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
  type PreviewLegs,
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
  type FontSet,
  type FontWatch,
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
export {
  DNG_FALLBACK_SIZE,
  PREVIEW_WIDTH,
  boundaryClosed,
  drawnPois,
  exportAnchorStyle,
  exportImageScene,
  exportLabelStyle,
  outsideEffects,
  overlaySpace,
  poiLabelName,
  textDrawn,
  type AnchorStyleExport,
  type DrawnPoi,
  type ExportAdjustments,
  type ExportAnchor,
  type ExportBlockMarker,
  type ExportBlockText,
  type ExportCrop,
  type ExportFreeText,
  type ExportImageScene,
  type ExportPoi,
  type LabelStyleExport,
  type ScenePhotoInput,
  type ScenePlace,
  type Size,
} from "./scene";
export {
  DRAG_START_PX,
  PIN_HIT_DIAMETER,
  boundaryScale,
  dragMovement,
  imageDeltaFromScreen,
  imagePointFromScreen,
  labelScale,
  onPinHit,
  pictureLayout,
  pictureMatrix,
  picturePlace,
  screenPointFromImage,
  viewScale,
  type Matrix,
  type PhotoView,
  type PicturePlace,
  type ShownRect,
  type ViewCrop,
} from "./view";
export { putBack, useEscapeCancelsDrag } from "./dragCancel";
export { drawnLogoSize, drawnPhoto, drawnState, type DrawnPhoto } from "./drawn";
export { fontsChanged, installPreview, notePhotoSpace, pageEngine, pageMeasurer, photoSpaceOf, previewPorts, watchPageFonts, type PreviewPorts } from "./session";
export { CLICK_TO_CLOSE, CORNER_POINT_TIP, SMOOTH_POINT_TIP } from "./BoundaryLayer";
export { PreviewOverlay, type PreviewOverlayProps } from "./PreviewOverlay";
