import { ImageOff } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { ThumbnailQueue } from "../domain/thumbnailQueue";

/**
 * A 3:2 tile that queues its thumbnail once it comes within 300 px of the
 * visible area; a thumbnail already loaded shows at once. A picture that
 * cannot be shown leaves a quiet mark, not the browser's broken-image frame.
 */
export function ThumbnailTile(props: { path: string; queue: ThumbnailQueue; alt?: string }) {
  const { path, queue } = props;
  const [src, setSrc] = useState<string | null>(() => queue.cached(path) ?? null);
  const [failed, setFailed] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (queue.cached(path) !== undefined || !box.current) return;
    let live = true;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        observer.disconnect();
        void queue.load(path).then((v) => live && setSrc(v));
      },
      { rootMargin: "300px" },
    );
    observer.observe(box.current);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [path, queue]);

  return (
    <div ref={box} className="thumb-tile">
      {src !== null && failed !== src && (
        <img src={src} alt={props.alt ?? ""} className="thumb-img" onError={() => setFailed(src)} />
      )}
      {src !== null && failed === src && (
        <span className="thumb-missing" aria-hidden>
          <ImageOff size={18} />
        </span>
      )}
    </div>
  );
}
