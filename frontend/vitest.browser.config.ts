import path from "node:path";
import { defineConfig } from "vitest/config";

// The browser tests: the built page in Debian's Chromium, with a fake host injected before its scripts.
export default defineConfig({
  resolve: {
    alias: { "@": path.resolve(import.meta.dirname, "src") },
  },
  test: {
    include: ["browser-tests/**/*.browser.ts"],
    environment: "node",
    globalSetup: ["browser-tests/global-setup.ts"],
    testTimeout: 30_000,
    hookTimeout: 120_000,
    // A loaded machine can take longer than the one-second default to reach a polled state; steps wait as long.
    expect: { poll: { timeout: 10_000 } },
  },
});
