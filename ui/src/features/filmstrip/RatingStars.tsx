import { useEffect, useState } from "react";
import { Star } from "lucide-react";
import { hintText } from "../../actions/registry";
import { useAction } from "../../components/ActionButton";
import { Hint } from "../../components/Hint";
import { ratingOf } from "../../domain/photoEdit";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { RATE_ACTION } from "./actions";
import { rateShown } from "./selection";
import "./filmstrip.css";

/** Five stars rating the shown photo; clicking its current rating clears it. */
export function RatingStars(props: { size?: "small" | "large" }) {
  const shown = useProject((s) => s.shown);
  const edit = useProject((s) => (s.shown === null ? undefined : s.edits[s.shown]));
  const xmp = usePhotos((s) => s.photos.find((p) => p.path === shown)?.exif?.xmp_rating);
  const [hover, setHover] = useState(0);
  // A preview belongs to the photo it was shown for.
  useEffect(() => setHover(0), [shown]);
  const rating = ratingOf(edit, xmp);
  const action = useAction(RATE_ACTION);
  const hint = action ? hintText(action) : "Rate this photo (Alt+0–5)";
  const lit = hover || rating;
  const px = props.size === "large" ? 18 : 14;

  return (
    <Hint text={hint} side={props.size === "large" ? "bottom" : "top"}>
      <div
        className={"stars" + (props.size === "large" ? " stars-large" : "")}
        role="group"
        aria-label="Rating"
        data-testid="rating-stars"
        data-rating={rating}
        onMouseLeave={() => setHover(0)}
      >
        {[1, 2, 3, 4, 5].map((k) => (
          <button
            key={k}
            type="button"
            className={"star" + (k <= lit ? " is-on" : "") + (hover > 0 ? " is-preview" : "")}
            aria-label={`${k} star${k === 1 ? "" : "s"}`}
            aria-pressed={k <= rating}
            disabled={shown === null}
            onMouseEnter={() => setHover(k)}
            onClick={() => rateShown(k, rating)}
          >
            <Star size={px} fill={k <= lit ? "currentColor" : "none"} strokeWidth={1.75} />
          </button>
        ))}
      </div>
    </Hint>
  );
}
