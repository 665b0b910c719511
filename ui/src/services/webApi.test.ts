// @vitest-environment node
// The run's web API context in the account service's test mode: the session
// loads, then the preferences load with the token; the local session sends
// nothing that needs a token.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fakeAccountService, fakeWebApi, type LoopbackService } from "../testing/loopback";
import { PRODUCTION_HOSTS } from "../platform/hosts";
import { KEYS, type KeyValueStorage } from "../domain/settings";
import { createWebApi } from "./webApi";

let api: LoopbackService;
let account: LoopbackService;
const state = { signedIn: true, token: "tok-e" as string | null };
beforeAll(async () => {
  api = await fakeWebApi().start();
  account = await fakeAccountService(state).start();
});
afterAll(async () => {
  await api.stop();
  await account.stop();
});

const storageWith = (base: string): KeyValueStorage => ({
  getItem: (k) => (k === KEYS.apiBase ? base : null),
  setItem: () => undefined,
  removeItem: () => undefined,
});

describe("web API context", () => {
  it("test mode: preferences load once the account service reports a session", async () => {
    const ctx = createWebApi({ ...PRODUCTION_HOSTS, accountService: account.origin }, storageWith(api.base), true);
    expect(ctx.base).toBe(api.base);
    await ctx.ready;
    expect(ctx.preferences.loaded).toBe(true);
    expect(api.requests("GET /preferences")[0]!.headers.authorization).toBe("Bearer tok-e");
    expect(await ctx.tokens.getSessionTokenWithCause()).toEqual({ token: "tok-e" });
    ctx.dispose();
  });

  it("the local session has no token, so nothing that needs one goes out", async () => {
    api.log.length = 0;
    const ctx = createWebApi(PRODUCTION_HOSTS, storageWith(api.base), true);
    expect(await ctx.tokens.getSessionTokenWithCause()).toEqual({ token: null, cause: "session" });
    await ctx.preferences.load();
    expect(ctx.preferences.loaded).toBe(false);
    expect(api.log).toEqual([]);
    // Outside test builds a loopback base is not taken.
    expect(createWebApi(PRODUCTION_HOSTS, storageWith(api.base), false).base).toBe("https://velmorant.app/api");
  });
});
