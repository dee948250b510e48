import { defineConfig } from "vite";

// The bridge script of the app views, one classic script without imports, which the platform embeds and
// injects at document start (the output folder is chosen by the build: --outDir).
export default defineConfig({
  publicDir: false,
  build: {
    target: "es2022",
    sourcemap: false,
    minify: false,
    emptyOutDir: true,
    lib: {
      entry: "src/lib/bridgeEntry.ts",
      formats: ["iife"],
      name: "trevantoBridge",
      fileName: () => "bridge.js",
    },
  },
});
