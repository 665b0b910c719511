// The session token for web API requests, with the sharing and the time-out
// the callers rely on.
import type { AccountClient } from "./account";

/** Token requests younger than this share one answer. */
export const TOKEN_SHARE_MS = 1000;
export const TOKEN_TIMEOUT_MS = 6000;

export type TokenCause = { token: string } | { token: null; cause: "network" | "session"; timedOut?: true };

export class SessionTokens {
  private last: { at: number; answer: Promise<string | null> } | null = null;

  constructor(
    private readonly account: AccountClient,
    private readonly isOffline: () => boolean,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** Null unless loaded and signed in; a failed request is null too. */
  getSessionToken(): Promise<string | null> {
    if (!this.account.isLoaded() || !this.account.isSignedIn()) return Promise.resolve(null);
    const t = this.now();
    if (this.last && t - this.last.at < TOKEN_SHARE_MS) return this.last.answer;
    const answer = this.account.getToken().then(
      (v) => v || null,
      () => null,
    );
    this.last = { at: t, answer };
    return answer;
  }

  /** Tells why there is no token: the network (offline or too slow) or the session. */
  async getSessionTokenWithCause(): Promise<TokenCause> {
    if (this.isOffline()) return { token: null, cause: "network" };
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<"timeout">((resolve) => {
      timer = setTimeout(() => resolve("timeout"), TOKEN_TIMEOUT_MS);
    });
    try {
      const r = await Promise.race([this.getSessionToken(), timedOut]);
      if (r === "timeout") return { token: null, cause: "network", timedOut: true };
      return r === null ? { token: null, cause: "session" } : { token: r };
    } finally {
      clearTimeout(timer);
    }
  }
}
