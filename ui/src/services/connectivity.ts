// Runs the connectivity probe at mount, on a period and whenever the web view
// reports going online or offline; the answer sets the offline flag.
import { probeOnce, type ProbeHosts } from "../domain/connectivity";
import { useConnectivity } from "../state/stores";

let current: (() => Promise<boolean>) | null = null;

/** Probes at once (other flows wait for it before reporting an offline failure). */
export function probeNow(): Promise<boolean> {
  return current ? current() : Promise.resolve(!useConnectivity.getState().offline);
}

export function startConnectivityProbe(
  hosts: ProbeHosts,
  periodMs: number,
  fetchFn: typeof fetch = (...a) => fetch(...a),
  target: Pick<Window, "addEventListener" | "removeEventListener"> = window,
): () => void {
  const run = async () => {
    const online = await probeOnce(fetchFn, hosts);
    useConnectivity.setState({ offline: !online });
    return online;
  };
  current = run;
  const onChange = () => void run();
  void run();
  const timer = setInterval(onChange, periodMs);
  target.addEventListener("online", onChange);
  target.addEventListener("offline", onChange);
  return () => {
    clearInterval(timer);
    target.removeEventListener("online", onChange);
    target.removeEventListener("offline", onChange);
    if (current === run) current = null;
  };
}
