// One place on the "POIs in image" tab: its name (double-click to rename),
// address, star and show toggles, removal from every photo, its tags and
// "Reset position".
import { useState } from "react";
import { Eye, EyeOff, RotateCcw, Star, Trash2 } from "lucide-react";
import { Hint } from "../../components/Hint";
import { displayName, pageEngine } from "../preview";
import { cardTags, type PlaceCard as Card } from "./cards";
import { placeOperations } from "./session";
import type { Units } from "../../domain/formats";

export const RENAME_HINT = "Double-click to rename";
export const REMOVE_EVERYWHERE = "Remove POI from all images";

function NameField(props: { name: string; initial: string; onDone(text: string | null): void }) {
  const [text, setText] = useState(props.initial);
  return (
    <input
      className="place-rename"
      data-testid="place-rename"
      aria-label="POI name"
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onFocus={(e) => e.currentTarget.select()}
      onBlur={() => props.onDone(text)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          props.onDone(text);
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          props.onDone(null);
        }
      }}
    />
  );
}

export function PlaceCard(props: { card: Card; path: string; hasPose: boolean; units: Units; distanceText: string | null }) {
  const { card, path } = props;
  const { place } = card;
  const ops = placeOperations();
  const [renaming, setRenaming] = useState(false);
  const name = displayName(place, pageEngine());
  const tags = cardTags(card, props);
  const starLabel = card.starred ? "Remove from favorites" : "Save to favorites";
  const showLabel = card.enabled ? "Hide in this image" : "Show in this image";
  return (
    <li
      className={`place-card${card.enabled ? "" : " is-hidden"}`}
      data-testid="place-card"
      data-place-id={place.id}
    >
      <div className="place-card-head">
        {renaming ? (
          <NameField
            name={name}
            initial={name}
            onDone={(text) => {
              setRenaming(false);
              if (text !== null && text !== name) ops.renamePlace(place.id, text);
            }}
          />
        ) : (
          <Hint text={RENAME_HINT}>
            <span className="place-name" data-testid="place-name" onDoubleClick={() => setRenaming(true)}>
              {name}
            </span>
          </Hint>
        )}
        <span className="place-actions">
          <Hint text={starLabel}>
            <button
              type="button"
              className={`btn btn-ghost btn-icon place-star${card.starred ? " is-on" : ""}`}
              aria-label={starLabel}
              aria-pressed={card.starred}
              data-testid="place-star"
              onClick={() => ops.toggleStar(place, path)}
            >
              <Star size={14} fill={card.starred ? "currentColor" : "none"} />
            </button>
          </Hint>
          {card.projected && (
            <Hint text={showLabel}>
              <button
                type="button"
                className="btn btn-ghost btn-icon place-show"
                aria-label={showLabel}
                aria-pressed={card.enabled}
                data-testid="place-show"
                onClick={() => ops.togglePlaceOnPhoto(place.id, path)}
              >
                {card.enabled ? <Eye size={14} /> : <EyeOff size={14} />}
              </button>
            </Hint>
          )}
          <Hint text={REMOVE_EVERYWHERE}>
            <button
              type="button"
              className="btn btn-ghost btn-icon place-remove"
              aria-label={REMOVE_EVERYWHERE}
              data-testid="place-remove"
              onClick={() => ops.removePlaces([place.id], "bulk", true, path)}
            >
              <Trash2 size={14} />
            </button>
          </Hint>
        </span>
      </div>
      {place.address && <p className="place-address">{place.address}</p>}
      {(tags.length > 0 || (card.hasOffsets && card.enabled)) && (
        <div className="place-tags">
          {tags.map((t) => (
            <span key={t.kind} className={`place-tag tag-${t.kind}`} data-testid={`tag-${t.kind}`}>
              {t.text}
            </span>
          ))}
          {card.hasOffsets && card.enabled && (
            <button type="button" className="btn place-reset" data-testid="place-reset" onClick={() => ops.resetPosition(place.id, path)}>
              <RotateCcw size={12} /> Reset position
            </button>
          )}
        </div>
      )}
    </li>
  );
}
