// The importer's one thumbnail queue for the session.
import { convertFileSrc } from "../shell";
import { ThumbnailQueue } from "../domain/thumbnailQueue";
import { commands } from "../platform/commands";

let queue: ThumbnailQueue | null = null;

export function thumbnailQueue(): ThumbnailQueue {
  if (!queue) {
    const c = commands();
    queue = new ThumbnailQueue({
      readThumbnail: c.readThumbnailBase64,
      readImage: c.readImageBase64,
      assetUrl: convertFileSrc,
      log: (...a) => console.warn(...a),
    });
  }
  return queue;
}
