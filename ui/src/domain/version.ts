// Version texts of the update feed and the version file compared by their
// numeric parts: "1.10" is newer than "1.9"; a suffix after "-" is ignored.

function parts(version: string): number[] {
  const core = version.trim().split("-")[0] ?? "";
  return core.split(".").map((p) => {
    const n = /^\d+$/.test(p.trim()) ? parseInt(p.trim(), 10) : NaN;
    return Number.isFinite(n) ? n : 0;
  });
}

export function isNewerVersion(candidate: string, current: string): boolean {
  const a = parts(candidate);
  const b = parts(current);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}
