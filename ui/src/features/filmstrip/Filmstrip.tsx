import { memo, useEffect, useMemo, useRef, type ReactNode } from "react";
import { Check, Star } from "lucide-react";
import { ThumbnailTile } from "../../components/ThumbnailTile";
import { hasWork, ratingOf } from "../../domain/photoEdit";
import { fileName } from "../../domain/photoOrder";
import type { ThumbnailQueue } from "../../domain/thumbnailQueue";
import { thumbnailQueue } from "../../services/thumbnails";
import { usePhotos, type PhotoEntry } from "../../state/photos";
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

/** The strip of the open folder's photos, in filmstrip order. */
export function Filmstrip(props: FilmstripProps) {
  const photos = usePhotos((s) => s.photos);
  const selected = useProject((s) => s.selected);
  const shown = useProject((s) => s.shown);
  const edits = useProject((s) => s.edits);
  const shared = useThumbnailQueue((s) => s.queue);
  const queue = props.thumbnails ?? shared ?? thumbnailQueue();
  const selectedSet = useMemo(() => new Set(selected), [selected]);
  const strip = useRef<HTMLDivElement>(null);

  // The shown photo stays in view after arrows and sorting.
  useEffect(() => {
    if (shown === null || !strip.current) return;
    const tile = strip.current.querySelector(`[data-path="${CSS.escape(shown)}"]`);
    tile?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [shown, photos]);

  return (
    <div className="fs-wrap">
      {props.batchBar}
      <div className="fs-strip-box">
        <div className="fs-strip" id="tour-filmstrip" ref={strip} data-testid="filmstrip">
          {photos.map((p) => (
            <FilmTile
              key={p.path}
              photo={p}
              queue={queue}
              selected={selectedSet.has(p.path)}
              shown={p.path === shown}
              rating={ratingOf(edits[p.path], p.exif?.xmp_rating)}
              work={hasWork(edits[p.path])}
              batchMark={props.batchMark}
            />
          ))}
        </div>
      </div>
    </div>
  );
}

const FilmTile = memo(function FilmTile(props: {
  photo: PhotoEntry;
  queue: ThumbnailQueue;
  selected: boolean;
  shown: boolean;
  rating: number;
  work: boolean;
  batchMark?: (path: string) => ReactNode;
}) {
  const { photo } = props;
  const name = fileName(photo.path);
  const stars = Math.max(0, Math.min(5, Math.round(props.rating)));
  return (
    <button
      type="button"
      className={"fs-tile" + (props.selected ? " is-selected" : "") + (props.shown ? " is-shown" : "")}
      data-path={photo.path}
      aria-pressed={props.selected}
      onClick={(e) => choosePhoto(photo.path, e.shiftKey ? "range" : e.ctrlKey || e.metaKey ? "toggle" : "click")}
    >
      <span className="fs-thumb">
        {photo.hires_base64 ? (
          <div className="thumb-tile">
            <img className="thumb-img" src={photo.hires_base64} alt={name} loading="lazy" decoding="async" />
          </div>
        ) : (
          <ThumbnailTile path={photo.path} queue={props.queue} alt={name} />
        )}
        {props.selected && (
          <span className="fs-tick" aria-hidden>
            <Check size={10} strokeWidth={3.5} />
          </span>
        )}
        {props.work && <span className="fs-work" title="Has edits" />}
        {props.batchMark?.(photo.path)}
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
