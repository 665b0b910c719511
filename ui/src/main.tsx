import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setNonce } from "get-nonce";
import { Root } from "./features/app";
import { cspNonce } from "./shell";
import { installGlobalErrorLogging } from "./services/diagnostics";
import "./app.css";

// The page's policy drops <style> elements without this load's nonce; the
// libraries that inject styles (Radix's scroll lock) read it from here.
const nonce = cspNonce();
if (nonce) setNonce(nonce);

// Dropped files arrive as the shell's drop event with their paths; the web
// view must not also open a dropped file as a page.
for (const type of ["dragover", "drop"] as const) {
  window.addEventListener(type, (e) => e.preventDefault());
}

installGlobalErrorLogging();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
