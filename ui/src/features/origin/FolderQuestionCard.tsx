// The folder question: "Was this shoot at …?" with the found address, or the
// field to type it in. It takes the focus, keeps Tab inside, and any way of
// leaving it (the link, the close button, the backdrop, Escape) measures from
// the shoot instead.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { MapPin, X } from "lucide-react";
import { useFolderOrigin } from "../../state/folderOrigin";
import { AddressSearchBox, type PickedAddress } from "../place-search";
import { addressOrigin } from "./flows";
import type { Question } from "./question";
import { useFolderQuestion } from "./questionStore";
import { FIELD_PLACEHOLDER, FIELD_PROMPT, QUESTION_TITLE_SKIP, UNCHECKED_NOTE, questionText, sourceSentence } from "./questionTexts";
import { originSession } from "./session";
import "./origin.css";

/** Clicks and Escape in the card's first moments are taken for the user's earlier intent, not an answer. */
export const SETTLE_MS = 400;

const FOCUSABLE = "button:not(:disabled), input:not(:disabled)";

function QuestionStep({ q, act }: { q: Extract<Question, { step: "question" }>; act: Actions }) {
  const a = q.answer;
  return (
    <>
      <div className="dialog-header">
        <h2 className="dialog-title fq-title" id="fq-title">
          <MapPin size={16} /> {questionText(a)}
        </h2>
        <CloseButton act={act} />
      </div>
      <div className="dialog-body">
        <p className="fq-source" data-testid="fq-source">
          {sourceSentence(a.source)}
        </p>
      </div>
      <div className="dialog-footer">
        <button type="button" className="btn btn-ghost" onClick={() => act.guard(() => act.toField(a.text))}>
          Edit address
        </button>
        <span className="spacer" />
        <button type="button" className="btn" onClick={() => act.guard(() => act.toField(""))}>
          No
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-autofocus
          onClick={() =>
            act.guard(() =>
              act.run(
                originSession().flows.setFolderOrigin(
                  addressOrigin({ ...a.address, address: a.address.formatted }),
                ),
              ),
            )
          }
        >
          Yes
        </button>
      </div>
    </>
  );
}

function FieldStep({ q, act }: { q: Extract<Question, { step: "field" }>; act: Actions }) {
  const [picked, setPicked] = useState<PickedAddress | null>(null);
  return (
    <>
      <div className="dialog-header">
        <h2 className="dialog-title fq-title" id="fq-title">
          <MapPin size={16} /> Photographed address
        </h2>
        <CloseButton act={act} />
      </div>
      <div className="dialog-body">
        {q.unchecked && (
          <p className="fq-note" data-testid="fq-note">
            {UNCHECKED_NOTE}
          </p>
        )}
        <p className="fq-prompt">{FIELD_PROMPT}</p>
        <AddressSearchBox
          placeholder={FIELD_PLACEHOLDER}
          initialText={q.text}
          autoFocus
          lastPickWins
          testId="fq-address-box"
          onPlace={setPicked}
          onEdit={() => setPicked(null)}
        />
      </div>
      <div className="dialog-footer">
        <button type="button" className="link-button" onClick={() => act.guard(act.skip)}>
          {QUESTION_TITLE_SKIP}
        </button>
        <span className="spacer" />
        <button
          type="button"
          className="btn btn-primary"
          disabled={!picked}
          onClick={() => picked && act.guard(() => act.run(originSession().flows.setFolderOrigin(addressOrigin(picked))))}
        >
          Add
        </button>
      </div>
    </>
  );
}

function CloseButton({ act }: { act: Actions }) {
  return (
    <button type="button" className="btn btn-ghost btn-icon fq-close" aria-label={QUESTION_TITLE_SKIP} onClick={() => act.guard(act.skip)}>
      <X size={15} />
    </button>
  );
}

interface Actions {
  /** Runs `fn` unless the card has only just opened. */
  guard(fn: () => void): void;
  run(change: Promise<boolean>): void;
  skip(): void;
  toField(text: string): void;
}

export function FolderQuestionCard() {
  const { question, open } = useFolderQuestion();
  const card = useRef<HTMLDivElement>(null);
  const openedAt = useRef(0);
  const busy = useRef(false);

  useEffect(() => {
    if (!open) return;
    openedAt.current = performance.now();
    const first = card.current?.querySelector<HTMLElement>("[data-autofocus], input") ?? card.current?.querySelector<HTMLElement>(FOCUSABLE);
    first?.focus();
  }, [open, question?.step]);

  if (!open || !question) return null;

  const act: Actions = {
    guard(fn) {
      if (performance.now() - openedAt.current < SETTLE_MS || busy.current) return;
      fn();
    },
    run(change) {
      busy.current = true;
      void change
        .then((made) => {
          if (made) originSession().question?.decide(useFolderOrigin.getState().origin);
        })
        .finally(() => (busy.current = false));
    },
    skip() {
      act.run(originSession().flows.skipToShoot({ scope: "folder" }));
    },
    toField(text) {
      originSession().question?.toField(text);
    },
  };

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      act.guard(act.skip);
      return;
    }
    if (e.key !== "Tab" || !card.current) return;
    const items = [...card.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (items.length === 0) return;
    e.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : (at + 1) % items.length;
    items[next]!.focus();
  };

  return (
    <>
      <div className="dialog-overlay" data-testid="fq-backdrop" onMouseDown={() => act.guard(act.skip)} />
      <div
        ref={card}
        className="dialog folder-question"
        role="dialog"
        aria-modal="true"
        aria-labelledby="fq-title"
        data-testid="folder-question"
        data-step={question.step}
        onKeyDown={onKeyDown}
      >
        {question.step === "question" ? (
          <QuestionStep q={question} act={act} />
        ) : (
          <FieldStep key={`${question.folder}-${question.text}`} q={question} act={act} />
        )}
      </div>
    </>
  );
}
