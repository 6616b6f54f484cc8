/// <reference types="vitest/config" />
import path from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { contentSecurityPolicy } from "./build-plugins/content-security-policy.ts";
import { exactOutput } from "./build-plugins/exact-output.ts";

export default defineConfig({
  plugins: [react(), tailwindcss(), contentSecurityPolicy(), exactOutput()],
  resolve: {
    alias: { "@": path.resolve(import.meta.dirname, "src") },
  },
  build: {
    // The page is served from memory by the desktop host. The entry script holds what the first screen needs;
    // the other screens are chunks loaded after it paints.
    modulePreload: { polyfill: false },
    assetsInlineLimit: () => true,
    sourcemap: false,
    rolldownOptions: {
      output: {
        hashCharacters: "base36",
        entryFileNames: "assets/index-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test-setup.ts"],
    // Limits catch hangs only: a loaded machine can take seconds over a render or a polled state.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 30_000 } },
  },
});
