// How long the engine waits before a save, between polls and between retries.
export const AUTO_SAVE_MS = 2000;
export const IDENTITY_DELAY_MS = 1500;
export const SCAN_RETRY_MS = 5000;
export const AWAIT_POLL_MS = 120;
export const RMW_ATTEMPTS = 5;
export const REREAD_POLLS = 200;
export const PENDING_POLLS = 40;
export const POLL_MS = 50;
/** While saves fail, one of them is tried again this often. */
export const SAVE_RECHECK_MS = 5000;
