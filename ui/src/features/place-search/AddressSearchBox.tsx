// The address search box: a field whose suggestions come from the web API's
// place search, biased toward the shown photo's drone position. A pick hands
// the place on once its details are in.
import { Search } from "lucide-react";
import { useEffect, useId, useRef, useState, useSyncExternalStore } from "react";
import { placeSearchPorts } from "./ports";
import { createSearchBox, type PickedAddress } from "./searchBox";
import "./placeSearch.css";

export const DISABLED_PLACEHOLDER = "Set anchor first";
export const LOCAL_SESSION_NOTE = "Address search needs a signed-in account.";

export interface AddressSearchBoxProps {
  placeholder: string;
  onPlace(place: PickedAddress): void;
  disabled?: boolean;
  /** Shown in place of the placeholder while disabled ("Set anchor first" unless given). */
  disabledPlaceholder?: string;
  /** An answer that arrives after a newer pick is dropped. */
  lastPickWins?: boolean;
  /** A pick's answer is handed on even when the box has been removed meanwhile. */
  landAfterLeave?: boolean;
  autoFocus?: boolean;
  testId?: string;
  /** Shown in the field and searched at once when the box appears. */
  initialText?: string;
  /** The user changed the text (a pick made before no longer stands). */
  onEdit?(): void;
}

export function AddressSearchBox(props: AddressSearchBoxProps) {
  const ports = placeSearchPorts();
  const [box] = useState(() =>
    createSearchBox(ports, { lastPickWins: props.lastPickWins, landAfterLeave: props.landAfterLeave }),
  );
  useEffect(() => {
    box.attach();
    if (props.initialText) box.searchNow(props.initialText, ports.bias());
    return () => box.dispose();
    // The initial text counts once, when the box appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [box]);
  const s = useSyncExternalStore(box.subscribe, () => box.state);
  // The handler a pick hands its place to is the one of the moment of the pick.
  const onPlace = useRef(props.onPlace);
  onPlace.current = props.onPlace;
  const [active, setActive] = useState(-1);
  const listId = useId();
  useEffect(() => setActive(-1), [s.suggestions, s.open]);

  const pick = (i: number) => {
    const sg = s.suggestions[i];
    if (sg) void box.pick(sg, onPlace.current);
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Escape") {
      if (box.escape()) {
        e.preventDefault();
        e.stopPropagation();
      }
      return;
    }
    if (!s.open || s.suggestions.length === 0) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const n = s.suggestions.length;
      setActive((a) => (e.key === "ArrowDown" ? (a + 1) % n : (a <= 0 ? n : a) - 1));
    } else if (e.key === "Enter" && active >= 0) {
      e.preventDefault();
      pick(active);
    }
  };

  return (
    <div className="address-box" data-testid={props.testId ?? "address-box"}>
      <div className={`address-field ${props.disabled ? "is-disabled" : ""}`}>
        <Search size={14} className="address-icon" />
        <input
          type="text"
          className="address-input"
          value={s.text}
          placeholder={props.disabled ? (props.disabledPlaceholder ?? DISABLED_PLACEHOLDER) : props.placeholder}
          disabled={props.disabled}
          autoFocus={props.autoFocus}
          spellCheck={false}
          autoComplete="off"
          role="combobox"
          aria-expanded={s.open}
          aria-controls={listId}
          aria-autocomplete="list"
          onChange={(e) => {
            box.type(e.target.value, ports.bias());
            props.onEdit?.();
          }}
          onFocus={() => box.focus()}
          onBlur={() => box.blur()}
          onKeyDown={onKeyDown}
        />
        {s.busy && <span className="spinner is-small address-busy" role="progressbar" aria-label="Searching" />}
      </div>
      {s.open && (
        <ul className="address-suggestions" role="listbox" id={listId} data-testid="address-suggestions">
          {s.suggestions.map((sg, i) => (
            <li
              key={`${sg.placeId}-${i}`}
              role="option"
              aria-selected={i === active}
              className={`address-suggestion ${i === active ? "is-active" : ""}`}
              onMouseEnter={() => setActive(i)}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(i);
              }}
            >
              <span className="address-main">{sg.mainText}</span>
              {sg.secondaryText && <span className="address-secondary">{sg.secondaryText}</span>}
            </li>
          ))}
        </ul>
      )}
      {ports.localSession && (
        <p className="address-note" data-testid="address-local-note">
          {LOCAL_SESSION_NOTE}
        </p>
      )}
    </div>
  );
}
