// What a loopback route sees and answers: shared by the loopback services and
// the fakes that answer their routes.
export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: unknown;
  rawBody: string;
}

/** A route's answer: JSON `body`, or raw `bytes` with their content type. */
export interface RouteAnswer {
  status: number;
  body?: unknown;
  bytes?: Uint8Array;
  contentType?: string;
}
