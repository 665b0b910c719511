// The canvas: the shown photo fitted in the viewer with the stars above it,
// pointer positions for the active tool in photo pixels, the overlay layers,
// and the texts for an empty folder or no shown photo.
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
} from "react";
import { useShallow } from "zustand/react/shallow";
import { photoAssetUrl, type AssetUrl } from "../../domain/assets";
import { placementCrop } from "../../domain/exif";
import { fileName } from "../../domain/photoOrder";
import { unreadablePhotoText, usePhotos, updatePhoto } from "../../state/photos";
import { useCropMode } from "../../state/cropMode";
import { updateEdits, useProject } from "../../state/project";
import { READING_FOLDER_TEXT, useSavedEdits } from "../../state/savedEdits";
import { showToast } from "../../state/toasts";
import { useAnchorMode } from "../../state/anchorMode";
import { VIEW_PADDING, centreZoomed, setZoomFrame, useCanvasZoom, zoomedRect, type ZoomFrame } from "../../state/canvasZoom";
import {
  settleTonePreview,
  showTonePreview,
  takeToneBitmap,
  tonePreviewFor,
  toneQuickFor,
  useTonePreview,
} from "../../state/tonePreview";
import { imagePointFromScreen, overlaySpace, pictureLayout, type PhotoView } from "../preview";
import { canvasFrame, fitRect, type Rect, type Size } from "./geometry";
import { canvasPicture } from "./picture";
import { createLoadAhead, neighbourPictures } from "./loadAhead";
import { activeTool, canvasOverlays, canvasTools, type CanvasPointer } from "./seams";
import { useStageWheel, ZoomControls, ZoomScrollbars } from "./ZoomControls";
import "./canvas.css";

export interface CanvasPorts {
  assetUrl: AssetUrl;
  readImageBase64(path: string): Promise<string | null>;
  warmDngCache(paths: string[]): Promise<unknown>;
  log(...a: unknown[]): void;
}

export const EDITED_BASE_FAILED = "Edited version failed to display — showing the original (try re-applying)";

const isDng = (p: string) => p.toLowerCase().endsWith(".dng");

/**
 * An image that fails to display: an edited base is switched off; otherwise
 * the photo's images are dropped and read again, once per photo and folder
 * (a file that can never display must not loop).
 */
export function createImageRecovery(ports: CanvasPorts) {
  const retried = new Set<string>();
  return async (path: string, failedSrc: string, editedBase: boolean) => {
    if (editedBase) {
      updateEdits(path, (s) => (s.editedBase ? { ...s, editedBase: { ...s.editedBase, active: false } } : s));
      ports.log(`[Edit] edited base failed to render: ${path}`);
      showToast({ text: EDITED_BASE_FAILED, tone: "warning" });
      return;
    }
    const gen = usePhotos.getState().folderLoad;
    const key = `${gen}\n${path}`;
    if (retried.has(key)) {
      // Read again and still not displayable: say so instead of an empty frame.
      ports.log(`[Canvas] image cannot be displayed: ${path}`);
      updatePhoto(gen, path, (p) => ({ ...p, unreadable: true }));
      return;
    }
    retried.add(key);
    ports.log(`[Canvas] image failed to display, reading it again: ${path} (${failedSrc.slice(0, 80)})`);
    if (!isDng(path)) {
      updatePhoto(gen, path, (p) => ({ ...p, base64: `${photoAssetUrl(ports.assetUrl, path, gen)}&r=1`, hires_base64: null }));
      return;
    }
    updatePhoto(gen, path, (p) => ({ ...p, base64: null, hires_base64: null }));
    try {
      const preview = await ports.readImageBase64(path);
      updatePhoto(gen, path, (p) => (preview ? { ...p, base64: preview } : { ...p, unreadable: true }));
    } catch (e) {
      ports.log("[DNG] preview hydrate failed:", e);
    }
    void ports.warmDngCache([path]);
  };
}

function useBoxSize(ref: React.RefObject<HTMLElement | null>): Size | null {
  const [size, setSize] = useState<Size | null>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const ro = new ResizeObserver(([e]) => {
      if (e) setSize({ width: e.contentRect.width, height: e.contentRect.height });
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref]);
  return size;
}

/** The zoom's frame, the same object while the view and the fitted rectangle stay put. */
function useFrame(box: Size | null, fit: Rect | null): ZoomFrame | null {
  const key = box && fit ? [box.width, box.height, fit.left, fit.top, fit.width, fit.height].join(",") : "";
  return useMemo(() => (box && fit ? { view: { width: box.width, height: box.height }, fit } : null), [key]);
}

function Message(props: { children: ReactNode; testId?: string }) {
  return (
    <div className="canvas-message" data-testid={props.testId ?? "canvas-message"}>
      {props.children}
    </div>
  );
}

/** How long a full tone preview stays under the first one after it has loaded. */
const SETTLE_MS = 250;

/**
 * The first tone preview, drawn over the picture until a moment after the
 * full one has loaded. Its bitmap is drawn once and closed; the canvas keeps the pixels.
 */
function ToneQuick(props: { url: string; className: string; style: CSSProperties }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const [drawn, setDrawn] = useState(false);
  useLayoutEffect(() => {
    const c = ref.current;
    if (!c) return;
    const ok = takeToneBitmap(props.url, (b) => {
      if (c.width !== b.width || c.height !== b.height) {
        c.width = b.width;
        c.height = b.height;
      }
      c.getContext("2d")?.drawImage(b, 0, 0);
    });
    // Drawn before (the same preview rendered again) or gone: what the canvas holds stands.
    if (ok) setDrawn(true);
  }, [props.url]);
  return (
    <canvas
      ref={ref}
      className={props.className}
      data-testid="tone-preview"
      data-url={props.url}
      style={drawn ? props.style : { ...props.style, visibility: "hidden" }}
    />
  );
}

export function Canvas(props: { ports: CanvasPorts; stars?: ReactNode }) {
  const { ports } = props;
  const [recover] = useState(() => createImageRecovery(ports));
  const folder = useProject((p) => p.folder);
  const opening = useProject((p) => p.opening);
  const shown = useProject((p) => p.shown);
  const editedBase = useProject((p) => (p.shown !== null ? p.edits[p.shown]?.editedBase ?? null : null));
  const crop = useProject((p) => (p.shown !== null ? p.edits[p.shown]?.crop ?? null : null));
  // While its crop frame is edited the whole photo shows.
  const cropping = useCropMode((c) => c.path !== null && c.path === shown);
  const count = usePhotos((s) => s.photos.length);
  const photo = usePhotos((s) => (shown === null ? undefined : s.photos.find((p) => p.path === shown)));
  // The pictures of the previous and next photos, loaded ahead of a switch.
  const neighbours = usePhotos(useShallow((s) => neighbourPictures(s.photos, shown)));
  const [ahead] = useState(() => createLoadAhead());
  useEffect(() => ahead.want(neighbours), [ahead, neighbours]);
  useEffect(() => () => ahead.dispose(), [ahead]);
  const folderReading = useSavedEdits((s) => s.folderReading);
  const listingMessage = useSavedEdits((s) => s.listingMessage);
  const before = useTonePreview((s) => s.before);
  const tonePreview = useTonePreview((s) => tonePreviewFor(s, shown));
  const toneQuick = useTonePreview((s) => toneQuickFor(s, shown));
  useSyncExternalStore(canvasTools.subscribe, canvasTools.snapshot);
  useSyncExternalStore(canvasOverlays.subscribe, canvasOverlays.snapshot);

  const stage = useRef<HTMLDivElement>(null);
  const box = useBoxSize(stage);
  const [natural, setNatural] = useState<{ src: string; size: Size } | null>(null);

  const picture = canvasPicture({
    photo,
    editedBase,
    tonePreview: tonePreview?.url ?? null,
    before,
    assetUrl: ports.assetUrl,
  });
  // A picture that could not be read (nor displayed when read again) gives way to a sentence saying so.
  const cannotShow = !!photo?.unreadable && !photo.hires_base64;
  const src = cannotShow ? null : picture.src;
  const { edited, toned } = picture;
  // Successive tone previews replace the picture in place: the last one stays until the next has loaded.
  const imageKey = toned ? `${photo!.path}#tone` : src;
  // A tone preview may be smaller than its picture: the picture's size counts.
  const naturalSize = toned
    ? { width: tonePreview!.sourceWidth, height: tonePreview!.sourceHeight }
    : natural && natural.src === src
      ? natural.size
      : null;
  const full = photo ? overlaySpace(photo.exif, naturalSize, photo.path) : null;
  // A photo with a crop is shown as its crop, upright; a picture cut from a larger photo sits where it was cut.
  const frame = canvasFrame({ photo: full, natural: naturalSize, crop, sourceCrop: placementCrop(photo?.exif), cropping });
  const shownCrop = frame.crop;
  // 100 % fits the photo in the view; the zoom enlarges that rectangle, so the
  // picture, the overlays and the pointer mapping all follow it.
  const fit: Rect | null = box && frame.aspect ? fitRect(box, frame.aspect, VIEW_PADDING) : null;
  const zoomFrame: ZoomFrame | null = useFrame(box, fit);
  const zoom = useCanvasZoom((z) => z.percent);
  const pan = useCanvasZoom((z) => z.pan);
  const rect: Rect | null = zoomFrame ? zoomedRect(zoomFrame, { percent: zoom, pan }) : null;
  useEffect(() => setZoomFrame(zoomFrame), [zoomFrame]);
  useEffect(() => centreZoomed(), [shown]);
  useStageWheel(stage, !!photo && !!src);
  // Anchor placement armed: a cross over the whole photo, labels included.
  const armed = useAnchorMode((a) => a.active);
  // The overlay layer's view: screen pixels relative to the shown rectangle.
  const view: PhotoView | null =
    rect && full
      ? { photo: full, shown: { left: 0, top: 0, width: rect.width, height: rect.height }, crop: shownCrop, picture: frame.picture }
      : null;
  // A crop or a cut picture is drawn through its matrix inside a box that clips it.
  const placed = !!shownCrop || !!frame.picture;
  const layout = view && placed ? pictureLayout(view) : null;

  const pointer = (kind: CanvasPointer["kind"]) => (e: React.PointerEvent<HTMLDivElement>) => {
    const tool = activeTool();
    if (!tool || !rect || !full || !view || !photo || !stage.current) return;
    const b = stage.current.getBoundingClientRect();
    const p = imagePointFromScreen(view, e.clientX - b.left - rect.left, e.clientY - b.top - rect.top);
    if (kind === "down") e.currentTarget.setPointerCapture(e.pointerId);
    tool.onPointer({
      kind,
      ...p,
      inside: p.x >= 0 && p.y >= 0 && p.x <= full.width && p.y <= full.height,
      path: photo.path,
      event: e.nativeEvent,
      view,
    });
  };

  let body: ReactNode = null;
  if (folder === null) body = null;
  else if (count === 0) body = opening ? <div className="spinner" /> : <Message testId="canvas-empty">No photos in this folder.</Message>;
  else if (!photo) body = <Message testId="canvas-select">Select an image</Message>;
  else if (cannotShow)
    body = <Message testId="canvas-unreadable">{unreadablePhotoText(fileName(photo.path))}</Message>;
  else if (!src) body = <div className="spinner" />;

  // A tone preview that cannot display gives way to the picture it was made from.
  const onImageError = () => (toned ? showTonePreview(null) : void recover(photo!.path, src!, edited));

  const onLoad = (e: React.SyntheticEvent<HTMLImageElement>) => {
    if (src) setNatural({ src, size: { width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight } });
    // The first preview over it gives way a moment after the full one has loaded, once the
    // engine has decoded it for the screen (an explicit decode would make the full-size frame).
    if (toned && src) window.setTimeout(() => settleTonePreview(src), SETTLE_MS);
  };

  const tool = activeTool();
  return (
    <section className="canvas" id="onboarding-viewer" data-testid="canvas">
      {photo && (
        <div className="canvas-top">
          {props.stars}
          {/* In the bar above the photo, so it never covers a handle on it. */}
          {src && <ZoomControls />}
        </div>
      )}
      <div
        ref={stage}
        className={`canvas-stage${armed ? " canvas-stage-armed" : ""}`}
        data-testid="canvas-stage"
        style={tool?.cursor ? { cursor: tool.cursor } : undefined}
        onPointerDown={pointer("down")}
        onPointerMove={pointer("move")}
        onPointerUp={pointer("up")}
        onPointerLeave={pointer("leave")}
      >
        {body}
        {photo && src && !placed && (
          <img
            key={imageKey}
            className="canvas-image"
            data-testid="canvas-image"
            data-path={photo.path}
            data-toned={toned || undefined}
            data-quick={(toned && tonePreview?.quick) || undefined}
            src={src}
            alt=""
            decoding="async"
            draggable={false}
            style={rect ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : { visibility: "hidden" }}
            onLoad={onLoad}
            onError={onImageError}
          />
        )}
        {photo && src && !placed && toneQuick && (
          <ToneQuick
            key={`${photo.path}#quick`}
            url={toneQuick.url}
            className="canvas-image canvas-tone-quick"
            style={rect ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : { visibility: "hidden" }}
          />
        )}
        {photo && src && placed && full && (
          <div
            className="canvas-crop"
            data-testid="canvas-crop"
            data-cut={frame.picture ? "true" : undefined}
            style={rect ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : { visibility: "hidden" }}
          >
            <img
              key={imageKey}
              className="canvas-image canvas-image-cropped"
              data-testid="canvas-image"
              data-path={photo.path}
              data-toned={toned || undefined}
              data-quick={(toned && tonePreview?.quick) || undefined}
              src={src}
              alt=""
              draggable={false}
              style={
                layout
                  ? { width: layout.width, height: layout.height, transform: `matrix(${layout.matrix.join(",")})` }
                  : { visibility: "hidden" }
              }
              onLoad={onLoad}
              onError={onImageError}
            />
            {toneQuick && (
              <ToneQuick
                key={`${photo.path}#quick`}
                url={toneQuick.url}
                className="canvas-image canvas-image-cropped canvas-tone-quick"
                style={
                  layout
                    ? { width: layout.width, height: layout.height, transform: `matrix(${layout.matrix.join(",")})` }
                    : { visibility: "hidden" }
                }
              />
            )}
          </div>
        )}
        {photo && rect && full && view && (
          <div
            className="canvas-overlays"
            data-testid="canvas-overlays"
            style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }}
          >
            {canvasOverlays
              .list()
              .slice()
              .sort((a, b) => a.order - b.order)
              .map(({ id, Component }) => (
                <Component
                  key={id}
                  path={photo.path}
                  width={full.width}
                  height={full.height}
                  scale={rect.width / (shownCrop ? shownCrop.w : full.width)}
                  view={view!}
                  src={src}
                  toolActive={!!tool}
                />
              ))}
          </div>
        )}
        {photo && src && zoomFrame && rect && <ZoomScrollbars frame={zoomFrame} rect={rect} />}
        {folderReading && count > 0 && (
          <div className="canvas-reading" role="status" data-testid="canvas-reading">
            {listingMessage ?? READING_FOLDER_TEXT}
          </div>
        )}
      </div>
    </section>
  );
}
