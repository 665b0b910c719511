// The "Contact us" mail: a mailto: URL with the app version and platform.

export function supportMailUrl(address: string, appVersion: string | null, platform: string): string {
  const body = `\n\n---\nApp: Velmorant Desktop ${appVersion ?? "unknown"}\nPlatform: ${platform}\n`;
  return `mailto:${address}?subject=${encodeURIComponent("Velmorant support")}&body=${encodeURIComponent(body)}`;
}

/** Opens the mail through the shell's opener, else as a bare mailto: in the web view. */
export async function openSupportMail(
  address: string,
  appVersion: string | null,
  platform: string,
  openUrl: (url: string) => Promise<void>,
  fallback: (url: string) => void,
): Promise<void> {
  try {
    await openUrl(supportMailUrl(address, appVersion, platform));
  } catch {
    fallback(`mailto:${address}`);
  }
}
