import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The shell serves dist/ from memory; the development server is used only by
// development builds of the shell (port fixed there).
export default defineConfig({
  plugins: [react()],
  base: "/",
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "safari16",
    // Styles come from files: the policy's nonce disables inline styles.
    cssCodeSplit: false,
    assetsInlineLimit: 0,
  },
  test: {
    // Loopback tests make real requests; on a loaded machine they may need
    // more than the default 5 s. Nothing waits on wall-clock time.
    testTimeout: 30_000,
    // A DOM costs each test file a few hundred milliseconds to set up: the
    // component tests get one, the logic tests run without. A logic test that
    // drives the document or the window asks for it in its first line
    // ("// @vitest-environment jsdom").
    projects: [
      { extends: true, test: { name: "components", environment: "jsdom", include: ["src/**/*.test.tsx"] } },
      { extends: true, test: { name: "logic", environment: "node", include: ["src/**/*.test.ts"] } },
    ],
  },
});
