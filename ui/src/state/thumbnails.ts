// The session's one thumbnail queue, shared by the photo chooser and the
// filmstrip so that a thumbnail read for one shows at once in the other. The
// folder flows install theirs (made on the composition root's command layer).
import { create } from "zustand";
import type { ThumbnailQueue } from "../domain/thumbnailQueue";

export const useThumbnailQueue = create<{ queue: ThumbnailQueue | null }>(() => ({ queue: null }));
