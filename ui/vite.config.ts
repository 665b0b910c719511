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
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    // Loopback tests make real requests; on a loaded machine they may need
    // more than the default 5 s. Nothing waits on wall-clock time.
    testTimeout: 30_000,
  },
});
