// The cards around the steps: welcome, the loading bar, the export side note
// and the closing card with what else there is to try.
import { Download, FolderOpen, Image, Layers, Loader2, PartyPopper, Pentagon, SlidersHorizontal, Sparkles, Star, Type } from "lucide-react";
import { useEffect, useRef } from "react";
import { EXPLORE, EXPORT_NOTE, WELCOME, CARD_TEXTS, type RunMode } from "./steps";
import type { Walkthrough } from "./walkthrough";

export function WelcomeCard(props: { run: Walkthrough }) {
  const { run } = props;
  return (
    <div className="wt-card wt-centre wt-welcome" role="dialog" aria-label={WELCOME.title.trim()} data-testid="walkthrough-welcome">
      <div className="wt-badge">
        <Sparkles size={22} />
      </div>
      <h2 className="wt-title wt-big">{WELCOME.title}</h2>
      <p className="wt-subtitle">{WELCOME.subtitle}</p>
      <p className="wt-text">{WELCOME.text}</p>
      <div className="wt-choices">
        <button type="button" className="btn btn-primary" onClick={run.chooseSample}>
          <Image size={15} /> {WELCOME.sample}
        </button>
        <button type="button" className="btn" onClick={run.chooseOwn}>
          <FolderOpen size={15} /> {WELCOME.own}
        </button>
      </div>
      <p className="wt-pace">{WELCOME.pace}</p>
      <button type="button" className="wt-link" onClick={run.dismiss}>
        {WELCOME.later}
      </button>
    </div>
  );
}

export function LoadingBar(props: { mode: RunMode; run: Walkthrough }) {
  return (
    <div className="wt-card wt-loading" role="status" data-testid="walkthrough-loading">
      <Loader2 size={14} className="wt-spin" />
      <span>{props.mode === "sample" ? CARD_TEXTS.loadingSample : CARD_TEXTS.loadingOwn}</span>
      <button type="button" className="wt-link" onClick={props.run.dismiss}>
        {CARD_TEXTS.skipLoading}
      </button>
    </div>
  );
}

export function ExportNote() {
  return (
    <div className="wt-card wt-note" role="note" data-testid="walkthrough-export-note">
      <h2 className="wt-title">
        <Download size={15} />
        {EXPORT_NOTE.title}
      </h2>
      <p className="wt-text">{EXPORT_NOTE.text}</p>
    </div>
  );
}

const EXPLORE_ICONS = [Pentagon, SlidersHorizontal, Type, Star, Layers];

export function ExploreCard(props: { run: Walkthrough }) {
  const { run } = props;
  const card = useRef<HTMLDivElement>(null);
  // A click anywhere outside the card closes it (the page under it stays usable).
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (card.current && !card.current.contains(e.target as Node)) run.close();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [run]);
  return (
    <div ref={card} className="wt-card wt-centre wt-explore" role="dialog" aria-label={EXPLORE.title.trim()} data-testid="walkthrough-explore">
      <div className="wt-badge">
        <PartyPopper size={22} />
      </div>
      <h2 className="wt-title wt-big">{EXPLORE.title}</h2>
      <p className="wt-subtitle">{EXPLORE.subtitle}</p>
      <p className="wt-text">{EXPLORE.text}</p>
      <ul className="wt-items">
        {EXPLORE.items.map((item, i) => {
          const Icon = EXPLORE_ICONS[i]!;
          return (
            <li key={item.name}>
              <Icon size={15} />
              <span>
                <b>{item.name}</b> {item.text}
              </span>
            </li>
          );
        })}
      </ul>
      <button type="button" className="btn btn-primary wt-wide" onClick={run.finish}>
        {EXPLORE.done}
      </button>
    </div>
  );
}
