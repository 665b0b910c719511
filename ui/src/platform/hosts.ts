// Outside hosts the interface reaches with the web view's own fetch (the
// page's content security policy lists the same hosts), and test builds'
// loopback stand-ins for them.
import { KEYS, parseJson, isRecord, type KeyValueStorage } from "../domain/settings";
import type { ProbeHosts } from "../domain/connectivity";
// The probe hosts are one setting, shared with the native build, which lists
// them in the page's content security policy.
import probeHosts from "./probe-hosts.json";

export const MAKER_SITE = "https://velmorant.app";
export const DOWNLOAD_PAGE = `${MAKER_SITE}/download`;
export const SUPPORT_MAIL = "support@velmorant.app";
export const PROBE_PERIOD_MS = 60_000;
/** Where the edit service leaves edited images; the same value as the native build's kEditStorageHost. */
export const EDIT_STORAGE_HOST = "https://edits.velmorant.app";

export interface Hosts {
  site: string;
  probe: ProbeHosts;
  probePeriodMs: number;
  /** The loopback account service of test runs; null selects the local session. */
  accountService: string | null;
  analytics: { endpoint: string; key: string } | null;
  /** The only origin edited images are downloaded from. */
  editStorage: string;
}

export const PRODUCTION_HOSTS: Hosts = {
  site: MAKER_SITE,
  probe: { first: probeHosts.first, second: probeHosts.second },
  probePeriodMs: PROBE_PERIOD_MS,
  accountService: null,
  // The project key is a build setting; this build ships none, so usage events stay local.
  analytics: null,
  editStorage: EDIT_STORAGE_HOST,
};

/** Builds with test hooks add the drop injection to the bridge. */
export function isTestBuild(): boolean {
  return typeof (window.__VELMORANT__ as unknown as { testDrop?: unknown } | undefined)?.testDrop === "function";
}

const TEST_HOSTS_KEY = "velmorant_test_hosts";

const isLoopbackUrl = (v: unknown): v is string => typeof v === "string" && /^http:\/\/127\.0\.0\.1:\d+(\/|$)/.test(v);

/**
 * Test builds only: loopback services named in web storage by the end-to-end
 * tests ({site, probe1, probe2, probePeriodMs, accountService, editStorage,
 * analyticsEndpoint with analyticsKey}). Anything that is not a loopback URL is ignored.
 */
export function resolveHosts(testBuild: boolean, storage: KeyValueStorage | null): Hosts {
  if (!testBuild) return PRODUCTION_HOSTS;
  let raw: string | null = null;
  try {
    raw = storage?.getItem(TEST_HOSTS_KEY) ?? null;
  } catch {
    raw = null;
  }
  const v = raw === null ? null : parseJson(raw);
  if (!isRecord(v)) return PRODUCTION_HOSTS;
  const h: Hosts = { ...PRODUCTION_HOSTS, probe: { ...PRODUCTION_HOSTS.probe } };
  if (isLoopbackUrl(v.site)) h.site = v.site;
  if (isLoopbackUrl(v.probe1)) h.probe.first = v.probe1;
  if (isLoopbackUrl(v.probe2)) h.probe.second = v.probe2;
  if (typeof v.probePeriodMs === "number" && v.probePeriodMs >= 100) h.probePeriodMs = v.probePeriodMs;
  if (isLoopbackUrl(v.accountService)) h.accountService = v.accountService;
  if (isLoopbackUrl(v.editStorage)) h.editStorage = v.editStorage;
  if (isLoopbackUrl(v.analyticsEndpoint) && typeof v.analyticsKey === "string" && v.analyticsKey !== "")
    h.analytics = { endpoint: v.analyticsEndpoint, key: v.analyticsKey };
  return h;
}

export { KEYS };
