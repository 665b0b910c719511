// The overlays drawn over the shown photo, composed in order: the boundary, the texts, the anchor and the places.
// Every size comes from the geometry the export shares, every text reaches the page as DOM text, every colour
// passes the colour reader.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import type { PhotoEditState } from "../../domain/photoEdit";
import type { FullLabelStyle } from "../../domain/styles";
import { useCanvasModes } from "../../state/canvasModes";
import { useAnchorLogo, useFontLibrary } from "../../state/libraries";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { notePictureSize, usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { Anchor } from "./Anchor";
import { BoundaryLayer } from "./BoundaryLayer";
import { drawnState } from "./drawn";
import { labelFont } from "./fonts";
import type { Ctx, Style } from "./overlayContext";
import { Pois } from "./Pois";
import { notePhotoSpace, pageEngine, pageMeasurer } from "./session";
import { fullLabelStyle, labelColours } from "./style";
import { Texts } from "./Texts";
import { useDrags } from "./useDrags";
import { labelScale, screenPointFromImage, viewScale, type PhotoView } from "./view";
import "./preview.css";

export interface PreviewOverlayProps {
  path: string;
  view: PhotoView;
  /** The picture shown, drawn again for the boundary's outside effects. */
  src: string | null;
  /** A canvas tool takes the pointer: nothing here starts a drag. */
  toolActive?: boolean;
}

const EMPTY: PhotoEditState = {};

export function PreviewOverlay(props: PreviewOverlayProps) {
  const { path, view } = props;
  const stored = useProject((p) => p.edits[path]) ?? EMPTY;
  const places = useProject((p) => p.places);
  const rawStyle = useProject((p) => p.labelStyle);
  const rawAnchorStyle = useProject((p) => p.anchorStyle);
  const modes = useCanvasModes();
  const flightData = useModes((m) => m.flightData);
  const measurer = pageMeasurer();
  // A listed custom font changes the family a font id draws in.
  useFontLibrary((f) => f.customFonts);
  const logo = useAnchorLogo();
  // Fonts that finish loading change every width: draw again.
  useSyncExternalStore(measurer.subscribe, () => measurer.generation);
  // Without a size in its metadata the photo is drawn in its picture's own pixels; positioning takes
  // the same size (again after the metadata is read anew).
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif);
  const folderOrigin = useFolderOrigin((o) => o.origin);
  const state = useMemo(
    () => drawnState(path, stored, flightData, folderOrigin),
    // The metadata matters: the pin is placed through the photo's camera.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [flightData, path, stored, folderOrigin, exif],
  );
  const handlers = useDrags(path, view, !!props.toolActive, state);
  const { width: pw, height: ph } = view.photo;
  useEffect(() => notePhotoSpace(path, { width: pw, height: ph }), [path, pw, ph]);
  useEffect(() => void notePictureSize(path, { width: pw, height: ph }), [path, pw, ph, exif]);

  const style = fullLabelStyle(rawStyle) as FullLabelStyle & Style;
  const engine = pageEngine();
  const ctx: Ctx = {
    view,
    k: labelScale(view),
    style,
    colours: labelColours(style),
    family: labelFont(style.fontId).family,
    engine,
    measure: measurer.measureText,
    toScreen: (p) => screenPointFromImage(view, p),
  };
  const { sx, sy } = viewScale(view);
  const width = view.shown.width;
  const height = view.shown.height;

  return (
    <div className="pv-layer" data-testid="preview-layer" style={{ width, height }}>
      <BoundaryLayer state={state} ctx={ctx} src={props.src} width={width} height={height} modes={modes} path={path} />
      <Texts state={state} ctx={ctx} svgMeasure={measurer.svgTextWidth} />
      <Anchor state={state} ctx={ctx} anchorStyle={rawAnchorStyle} sy={sy} flightData={flightData} handlers={handlers} logo={logo} />
      <Pois path={path} state={state} ctx={ctx} places={places} handlers={handlers} />
      <span hidden data-testid="preview-scale" data-k={ctx.k} data-sx={sx} data-sy={sy} />
    </div>
  );
}
