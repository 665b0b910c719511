import { memo, useEffect, useRef, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useVirtualizer } from "@tanstack/react-virtual";
import { Check, Star, X } from "lucide-react";
import { ThumbnailTile } from "../../components/ThumbnailTile";
import { hasWork, ratingOf } from "../../domain/photoEdit";
import { fileName } from "../../domain/photoOrder";
import type { ThumbnailQueue } from "../../domain/thumbnailQueue";
import { thumbnailQueue } from "../../services/thumbnails";
import { aiBatchMark, useAiEdits, type AiBatchMark } from "../../state/aiEdits";
import { rejectEditedThumbnail, useEditedThumbnail } from "../../state/editedThumbnails";
import { unreadablePhotoText, usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useThumbnailQueue } from "../../state/thumbnails";
import { choosePhoto } from "./selection";
import "./filmstrip.css";

export interface FilmstripProps {
  /** The AI batch bar, above the strip. */
  batchBar?: ReactNode;
  /** A photo's batch mark on its tile (keep the function stable). */
  batchMark?: (path: string) => ReactNode;
  /** A thumbnail queue other than the session's one (`state/thumbnails`). */
  thumbnails?: ThumbnailQueue;
}

/** A tile's width and the space between tiles (filmstrip.css). */
const TILE_WIDTH = 116;
const TILE_GAP = 6;
/** The strip's own space before the first tile and after the last. */
const STRIP_PAD = 10;
/** Tiles kept mounted on each side of the visible ones. */
const OVERSCAN = 8;

/** The tile at `index` lies wholly within the strip's visible width (nothing laid out: not in view). */
function tileInView(index: number, scrollLeft: number, width: number): boolean {
  const start = STRIP_PAD + index * (TILE_WIDTH + TILE_GAP);
  return width > 0 && start >= scrollLeft && start + TILE_WIDTH <= scrollLeft + width;
}

/**
 * The strip of the open folder's photos, in filmstrip order. Only the tiles
 * in view (and a few on each side) are mounted: a folder of thousands opens
 * as fast as one of fifty.
 */
export function Filmstrip(props: FilmstripProps) {
  // The strip itself changes only with the list's order; each tile follows
  // its own photo, so a batch of metadata re-renders only its own tiles.
  const paths = usePhotos(useShallow((s) => s.photos.map((p) => p.path)));
  const shown = useProject((s) => s.shown);
  const shared = useThumbnailQueue((s) => s.queue);
  const queue = props.thumbnails ?? shared ?? thumbnailQueue();
  const strip = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({
    horizontal: true,
    count: paths.length,
    getScrollElement: () => strip.current,
    estimateSize: () => TILE_WIDTH,
    gap: TILE_GAP,
    paddingStart: STRIP_PAD,
    paddingEnd: STRIP_PAD,
    overscan: OVERSCAN,
    getItemKey: (i) => paths[i] ?? i,
    // Before the strip is measured (and where nothing is laid out).
    initialRect: { width: 1280, height: 122 },
  });

  // The shown photo stays in view after arrows and sorting. A tile out of view
  // comes to the middle, so the next arrows move within the view instead of
  // scrolling the strip each time; the scroll waits two frames, so it is not
  // drawn in the frame that shows the new photo.
  useEffect(() => {
    if (shown === null) return;
    const i = paths.indexOf(shown);
    if (i < 0) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        const el = strip.current;
        if (el && tileInView(i, el.scrollLeft, el.clientWidth)) return;
        virtual.scrollToIndex(i, { align: "center" });
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [shown, paths, virtual]);

  return (
    <div className="fs-wrap">
      {props.batchBar}
      <div className="fs-strip-box">
        <div className="fs-strip" id="tour-filmstrip" ref={strip} data-testid="filmstrip" data-count={paths.length}>
          <div className="fs-track" style={{ width: virtual.getTotalSize() }}>
            {virtual.getVirtualItems().map((item) => {
              const path = paths[item.index]!;
              return (
                <div key={path} className="fs-slot" style={{ transform: `translateX(${item.start}px)` }}>
                  <FilmTile path={path} index={item.index} queue={queue} batchMark={props.batchMark} />
                </div>
              );
            })}
          </div>
        </div>
      </div>
    </div>
  );
}

const MARK_TITLES: Record<AiBatchMark, string> = {
  running: "AI edit in progress",
  ok: "AI edit applied",
  failed: "AI edit not applied",
  skipped: "AI edit skipped",
};

/** The photo's mark while an AI batch exists: spinner, check mark, cross or "–". */
function AiMark({ path }: { path: string }) {
  const mark = useAiEdits((s) => aiBatchMark(s, path));
  if (mark === null) return null;
  return (
    <span className={`fs-ai-mark is-${mark}`} data-testid="ai-mark" data-mark={mark} title={MARK_TITLES[mark]}>
      {mark === "running" ? (
        <span className="fs-ai-spin" />
      ) : mark === "ok" ? (
        <Check size={10} strokeWidth={3.5} />
      ) : mark === "failed" ? (
        <X size={10} strokeWidth={3.5} />
      ) : (
        "–"
      )}
    </span>
  );
}

const FilmTile = memo(function FilmTile(props: {
  path: string;
  /** Where the photo sits in the list (a hint; the path decides). */
  index: number;
  queue: ThumbnailQueue;
  batchMark?: (path: string) => ReactNode;
}) {
  const { path, index } = props;
  const photo = usePhotos((s) => {
    const at = s.photos[index];
    return at?.path === path ? at : s.photos.find((p) => p.path === path);
  });
  const selected = useProject((s) => s.selected.includes(path));
  const shown = useProject((s) => s.shown === path);
  const edit = useProject((s) => s.edits[path]);
  const thumb = useRef<HTMLSpanElement>(null);
  const edited = useEditedThumbnail(path, thumb);
  if (!photo) return null;
  const name = fileName(path);
  const stars = Math.max(0, Math.min(5, Math.round(ratingOf(edit, photo.exif?.xmp_rating))));
  return (
    <button
      type="button"
      className={"fs-tile" + (selected ? " is-selected" : "") + (shown ? " is-shown" : "")}
      data-path={path}
      aria-pressed={selected}
      title={photo.unreadable ? unreadablePhotoText(name) : undefined}
      data-unreadable={photo.unreadable || undefined}
      onClick={(e) => choosePhoto(path, e.shiftKey ? "range" : e.ctrlKey || e.metaKey ? "toggle" : "click")}
    >
      <span className="fs-thumb" ref={thumb}>
        {edited ? (
          <div className="thumb-tile">
            <img
              className="thumb-img fs-edited"
              data-testid="edited-thumb"
              src={edited}
              alt={name}
              onError={() => rejectEditedThumbnail(path, edited)}
            />
          </div>
        ) : photo.hires_base64 ? (
          <div className="thumb-tile">
            <img className="thumb-img" src={photo.hires_base64} alt={name} loading="lazy" decoding="async" />
          </div>
        ) : (
          <ThumbnailTile path={path} queue={props.queue} alt={name} />
        )}
        {selected && (
          <span className="fs-tick" aria-hidden>
            <Check size={10} strokeWidth={3.5} />
          </span>
        )}
        {hasWork(edit) && <span className="fs-work" title="Has edits" />}
        <AiMark path={path} />
        {props.batchMark?.(path)}
      </span>
      <span className="fs-meta">
        <span className="fs-name">{name}</span>
        {stars > 0 && (
          <span className="fs-stars" aria-label={`${stars} star${stars === 1 ? "" : "s"}`} data-stars={stars}>
            {Array.from({ length: stars }, (_, i) => (
              <Star key={i} size={8} fill="currentColor" strokeWidth={0} />
            ))}
          </span>
        )}
      </span>
    </button>
  );
});
