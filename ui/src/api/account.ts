// The account client the interface relies on: loaded, signed in, token, sign
// out, the user's id and e-mail, and sign-in. This build has two modes: a
// local session (the user counts as signed in locally, with no token, so every
// feature of the web API shows its signed-out state) and a test mode backed
// by a loopback account service.

export interface AccountUser {
  id: string;
  email: string | null;
}

export interface AccountClient {
  isLoaded(): boolean;
  isSignedIn(): boolean;
  user(): AccountUser | null;
  /** The session token; `skipCache` asks the service for a fresh one. */
  getToken(opts?: { skipCache?: boolean }): Promise<string | null>;
  signOut(): Promise<void>;
  openSignIn(): Promise<void>;
  /** Called on every change of loaded, signed in or user; answers the unsubscribe. */
  subscribe(fn: () => void): () => void;
}

class Listeners {
  private readonly fns = new Set<() => void>();
  add(fn: () => void) {
    this.fns.add(fn);
    return () => void this.fns.delete(fn);
  }
  emit() {
    for (const f of this.fns) f();
  }
}

/** The default: a local user, signed in from the start, without a token. */
export class LocalSessionAccount implements AccountClient {
  private readonly listeners = new Listeners();
  isLoaded() {
    return true;
  }
  isSignedIn() {
    return true;
  }
  user(): AccountUser {
    return { id: "local", email: null };
  }
  async getToken() {
    return null;
  }
  async signOut() {}
  async openSignIn() {}
  subscribe(fn: () => void) {
    return this.listeners.add(fn);
  }
}

/**
 * The test mode: a loopback account service with
 *   GET  {base}/session  → {signedIn, userId, email}
 *   POST {base}/token    → {token} (200) or a failure status
 *   POST {base}/sign-in  → starts a session
 *   POST {base}/sign-out → ends it
 */
export class ServiceAccount implements AccountClient {
  private readonly listeners = new Listeners();
  private loaded = false;
  private signedIn = false;
  private current: AccountUser | null = null;
  private cachedToken: string | null = null;

  constructor(
    private readonly base: string,
    private readonly fetchFn: typeof fetch,
  ) {}

  /** Reads the session; the client counts as loaded once this has answered (or failed). */
  async load(): Promise<void> {
    try {
      const r = await this.fetchFn(`${this.base}/session`);
      const s = r.ok ? ((await r.json()) as { signedIn?: unknown; userId?: unknown; email?: unknown }) : {};
      this.signedIn = s.signedIn === true && typeof s.userId === "string";
      this.current = this.signedIn
        ? { id: s.userId as string, email: typeof s.email === "string" ? s.email : null }
        : null;
    } catch {
      this.signedIn = false;
      this.current = null;
    }
    this.loaded = true;
    this.cachedToken = null;
    this.listeners.emit();
  }

  isLoaded() {
    return this.loaded;
  }
  isSignedIn() {
    return this.signedIn;
  }
  user() {
    return this.current;
  }

  async getToken(opts: { skipCache?: boolean } = {}): Promise<string | null> {
    if (!this.signedIn) return null;
    if (this.cachedToken && !opts.skipCache) return this.cachedToken;
    const r = await this.fetchFn(`${this.base}/token`, { method: "POST" });
    if (!r.ok) throw new Error(`token ${r.status}`);
    const body = (await r.json()) as { token?: unknown };
    this.cachedToken = typeof body.token === "string" && body.token !== "" ? body.token : null;
    return this.cachedToken;
  }

  async signOut() {
    await this.fetchFn(`${this.base}/sign-out`, { method: "POST" }).catch(() => undefined);
    await this.load();
  }

  async openSignIn() {
    await this.fetchFn(`${this.base}/sign-in`, { method: "POST" }).catch(() => undefined);
    await this.load();
  }

  subscribe(fn: () => void) {
    return this.listeners.add(fn);
  }
}
