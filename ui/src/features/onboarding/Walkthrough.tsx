// The walkthrough over the window: the welcome card, then per step the
// spotlight on its target with the step card beside it (or the export side
// note), the loading bar until a photo shows, and the closing card.
import { useEffect, useState } from "react";
import { ExploreCard, ExportNote, LoadingBar, WelcomeCard } from "./Cards";
import { placeCard, type Box } from "./geometry";
import { Spotlight } from "./Spotlight";
import { StepCard } from "./StepCard";
import { STEPS, isStep, type StepId } from "./steps";
import { trackTarget } from "./tracker";
import { useWalkthrough, type Walkthrough } from "./walkthrough";
import { useWatched } from "./watched";
import "./onboarding.css";

/** The step's target, measured again as it moves (scrolled into view once per step). */
function useTarget(selector: string | null, entered: number): Box | null {
  const [box, setBox] = useState<Box | null>(null);
  useEffect(() => {
    if (selector === null) {
      setBox(null);
      return;
    }
    let scrolled = false;
    return trackTarget({
      measure: () => {
        const el = document.querySelector(selector);
        if (!el) return null;
        if (!scrolled) {
          scrolled = true;
          el.scrollIntoView({ block: "nearest", inline: "nearest" });
        }
        const r = el.getBoundingClientRect();
        return r.width === 0 && r.height === 0 ? null : { left: r.left, top: r.top, width: r.width, height: r.height };
      },
      setInterval: (fn, ms) => window.setInterval(fn, ms),
      clearInterval: (h) => window.clearInterval(h as number),
      onResize: (fn) => {
        window.addEventListener("resize", fn);
        return () => window.removeEventListener("resize", fn);
      },
      changed: setBox,
    });
  }, [selector, entered]);
  return box;
}

function useWindowSize() {
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });
  useEffect(() => {
    const on = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return size;
}

function StepView(props: { step: StepId; run: Walkthrough }) {
  const { step, run } = props;
  const { mode, loadingSample, entered } = useWalkthrough();
  const hasImage = useWatched((w) => w.hasImage);
  const exportOpen = useWatched((w) => w.exportDialogOpen);
  const win = useWindowSize();
  const target = useTarget(STEPS[step].target, entered);
  const loading = loadingSample || !hasImage;
  if (step === "export" && exportOpen) return <ExportNote />;
  const position = placeCard(target, STEPS[step].placement, win);
  return (
    <>
      <Spotlight target={target} win={win} />
      <StepCard step={step} position={position} run={run} />
      {loading && <LoadingBar mode={mode} run={run} />}
    </>
  );
}

export function WalkthroughOverlay(props: { run: Walkthrough }) {
  const stage = useWalkthrough((s) => s.stage);
  const exportOpen = useWatched((w) => w.exportDialogOpen);
  if (stage === "closed") return null;
  // The export side note stands beside the export dialog; everything else stays below dialogs.
  const top = stage === "export" && exportOpen;
  return (
    <div className={top ? "wt-layer wt-layer-top" : "wt-layer"} data-testid="walkthrough" data-stage={stage}>
      {stage === "welcome" && (
        <>
          <Spotlight target={null} />
          <WelcomeCard run={props.run} />
        </>
      )}
      {isStep(stage) && <StepView step={stage} run={props.run} />}
      {stage === "explore" && (
        <>
          <Spotlight target={null} />
          <ExploreCard run={props.run} />
        </>
      )}
    </div>
  );
}
