// Usage events for the analytics service. The client starts with the
// session; without a project key, or before it has started, every event is
// dropped. Failures are never reported.

export type UsageEvent =
  | { name: "onboarding_started"; props: { via: "auto" | "sample" | "own" } }
  | { name: "onboarding_step_completed"; props: { step: string | number; sample: boolean } }
  | { name: "onboarding_dismissed"; props: { atStep: string | number } }
  | { name: "onboarding_completed"; props: { sample: boolean } }
  | { name: "photo_imported"; props: { hasGps: boolean; sample: boolean; reopened: boolean } }
  | { name: "label_added"; props: { kind: "poi" | "custom"; sample: boolean } }
  | {
      name: "image_exported";
      props: { format: string; isFirstExport: boolean; batchSize: number; poiCount: number };
    };

/** What the analytics service's browser client offers. */
export interface AnalyticsTransport {
  init(key: string, options: { personProfiles: "identified_only"; capturePageview: false }): void;
  register(props: Record<string, unknown>): void;
  identify(userId: string, props: Record<string, unknown>): void;
  capture(event: string, props: Record<string, unknown>): void;
}

export class UsageClient {
  private started = false;

  constructor(
    private readonly key: string | null,
    private readonly transport: AnalyticsTransport | null,
  ) {}

  get isStarted() {
    return this.started;
  }

  /** Once per run, when the session starts. */
  start(appVersion: string | null, user: { id: string; email: string | null } | null) {
    if (this.started || !this.key || !this.transport) return;
    try {
      this.transport.init(this.key, { personProfiles: "identified_only", capturePageview: false });
      this.transport.register({ platform: "desktop", environment: "production", app_version: appVersion ?? "unknown" });
      if (user) this.transport.identify(user.id, { email: user.email ?? "" });
      this.started = true;
    } catch {
      // analytics never disturbs the interface
    }
  }

  send(e: UsageEvent) {
    if (!this.started || !this.transport) return;
    try {
      this.transport.capture(e.name, e.props);
    } catch {
      // ignored
    }
  }
}

/** A small transport that posts each event as JSON to the service. */
export function httpAnalyticsTransport(endpoint: string, fetchFn: typeof fetch): AnalyticsTransport {
  let key = "";
  let props: Record<string, unknown> = {};
  let distinctId: string | null = null;
  const post = (body: unknown) =>
    void fetchFn(endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    }).catch(() => undefined);
  return {
    init: (k) => {
      key = k;
    },
    register: (p) => {
      props = { ...props, ...p };
    },
    identify: (id, p) => {
      distinctId = id;
      post({ api_key: key, event: "$identify", distinct_id: id, properties: { ...props, $set: p } });
    },
    capture: (event, p) => post({ api_key: key, event, distinct_id: distinctId, properties: { ...props, ...p } }),
  };
}
