import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is embedded into the executable; the output folder is chosen by the build (--outDir).
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    target: "es2022",
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
          environment: "jsdom",
          // The suite runs beside the C++ and end-to-end tests under ctest -j: allow for a busy machine
          // (a time-out here only catches a hang).
          testTimeout: 120000,
        },
      },
      {
        extends: true,
        test: {
          name: "page",
          include: ["tests/page/**/*.page.test.ts", "tests/page/**/*.shot.ts"],
          environment: "node",
          globalSetup: ["tests/page/globalSetup.ts"],
          testTimeout: 120000,
          hookTimeout: 180000,
          // The waits for a state give up only on a hang: a busy machine may take many seconds.
          expect: { poll: { timeout: 30000 } },
          fileParallelism: false,
        },
      },
    ],
  },
});
