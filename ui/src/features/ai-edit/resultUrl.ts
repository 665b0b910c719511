// Which addresses an edited image may be downloaded from: https on the
// build's edit-storage host, or, in test builds, its loopback stand-in over
// plain http. Anything else is refused before a request is made.

const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

export function resultUrlAllowed(url: string, storageHost: string, testBuild: boolean): boolean {
  let u: URL;
  let host: URL;
  try {
    u = new URL(url);
    host = new URL(storageHost);
  } catch {
    return false;
  }
  if (u.origin !== host.origin || u.username !== "" || u.password !== "") return false;
  if (u.protocol === "https:") return true;
  return testBuild && u.protocol === "http:" && LOOPBACK.has(u.hostname);
}
