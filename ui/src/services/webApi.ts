// The web API context of one run: base URL, account, token sharing,
// preferences, application flags and usage events, built once at start.
import { LocalSessionAccount, ServiceAccount, type AccountClient } from "../api/account";
import { AppConfigCache } from "../api/appConfig";
import { makeApiClient, resolveApiBase, timeoutSignal, type ApiClient } from "../api/client";
import { PreferencesSync, type PreferencesBackend } from "../api/preferences";
import { SessionTokens } from "../api/session";
import { httpAnalyticsTransport, UsageClient } from "../api/usage";
import { settingsReader, type KeyValueStorage } from "../domain/settings";
import type { Hosts } from "../platform/hosts";
import { useAppInfo, useConnectivity } from "../state/stores";

export interface WebApi {
  base: string;
  account: AccountClient;
  tokens: SessionTokens;
  preferences: PreferencesSync;
  appConfig: AppConfigCache;
  usage: UsageClient;
  /** A fresh client record for one place operation. */
  client(): ApiClient;
  /** Settles once the account has loaded and, when signed in, the preferences have been asked for. */
  ready: Promise<void>;
  dispose(): void;
}

/**
 * `localPreferences` keeps the preferences of a local session (no account
 * service, so no token); a real or test account uses the web API.
 */
export function createWebApi(
  hosts: Hosts,
  storage: KeyValueStorage | null,
  testBuild: boolean,
  localPreferences?: PreferencesBackend,
): WebApi {
  const fetchFn: typeof fetch = (...a) => fetch(...a);
  const base = resolveApiBase(settingsReader(storage).apiBase(), { testBuild });
  const isOffline = () => useConnectivity.getState().offline;
  let account: AccountClient;
  let accountLoaded: Promise<void> = Promise.resolve();
  if (hosts.accountService) {
    const svc = new ServiceAccount(hosts.accountService, fetchFn);
    accountLoaded = svc.load();
    account = svc;
  } else {
    account = new LocalSessionAccount();
  }
  const tokens = new SessionTokens(account, isOffline);
  const preferences = new PreferencesSync({
    base,
    fetch: fetchFn,
    token: () => tokens.getSessionToken(),
    log: (...a) => console.error(...a),
    ...(hosts.accountService === null && localPreferences ? { backend: localPreferences } : {}),
  });
  const usage = new UsageClient(
    hosts.analytics?.key ?? null,
    hosts.analytics ? httpAnalyticsTransport(hosts.analytics.endpoint, fetchFn) : null,
  );
  let prefsLoad: Promise<void> = Promise.resolve();
  const onAccount = () => {
    if (!account.isLoaded() || !account.isSignedIn()) return;
    usage.start(useAppInfo.getState().version, account.user());
    prefsLoad = preferences.load();
  };
  const off = account.subscribe(onAccount);
  onAccount();
  return {
    base,
    account,
    tokens,
    preferences,
    appConfig: new AppConfigCache(base, fetchFn, isOffline),
    usage,
    client: () => makeApiClient(base, fetchFn, () => tokens.getSessionToken(), timeoutSignal),
    ready: accountLoaded.then(() => prefsLoad),
    dispose: off,
  };
}
