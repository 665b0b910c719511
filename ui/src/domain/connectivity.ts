// The connectivity probe: two outside addresses asked in turn; the first that
// answers at all (its content is not read) means online.

export interface ProbeHosts {
  /** Answers 204 at "/generate_204". */
  first: string;
  /** Asked at its root. */
  second: string;
}

export function probeUrls(hosts: ProbeHosts): string[] {
  return [`${hosts.first}/generate_204`, `${hosts.second}/`];
}

export async function probeOnce(fetchFn: typeof fetch, hosts: ProbeHosts): Promise<boolean> {
  for (const url of probeUrls(hosts)) {
    try {
      await fetchFn(url, { method: "GET", mode: "no-cors", cache: "no-store" });
      return true;
    } catch {
      // a network error: try the next host
    }
  }
  return false;
}
