// Uncaught errors and unhandled rejections are logged, never shown.

export function installGlobalErrorLogging(target: Window = window, log = console.error): () => void {
  const onError = (e: ErrorEvent) => log("[error]", e.message, (e.error as Error | undefined)?.stack ?? "");
  const onRejection = (e: PromiseRejectionEvent) => {
    const reason = e.reason as { stack?: unknown } | undefined;
    log("[unhandledrejection]", e.reason, reason?.stack ?? "");
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
