// Lint rules of the page. Import boundaries: lib imports only lib; a feature imports lib and its own folder;
// app composes features through their index modules; nothing in src imports the tests or the bench, and no
// import cycles.
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { importX } from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import prettier from "eslint-config-prettier";
import globals from "globals";

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((d) => d.isDirectory())
  .map((d) => d.name);

const testFiles = ["**/*.test.ts", "**/*.test.tsx", "**/testing/**"];

const boundaryZones = [
  { target: "./src/lib", from: ["./src/features", "./src/app"], message: "lib imports only lib." },
  ...features.map((name) => ({
    target: `./src/features/${name}`,
    from: "./src/features",
    except: [`./${name}`],
    message: "A feature imports lib and its own folder only.",
  })),
  ...features.map((name) => ({
    target: `./src/features/${name}`,
    from: "./src/app",
    message: "A feature imports lib and its own folder only.",
  })),
];

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "import-x": importX, "react-hooks": reactHooks },
    settings: {
      ...importX.flatConfigs.typescript.settings,
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })],
    },
    rules: {
      // The classic hook rules; the React Compiler's rules (refs, effects) do not apply: the page is not compiled
      // by it and keeps the latest props in refs on purpose.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": ["error", { includeTypes: true }],
      "import-x/no-self-import": "error",
      "import-x/no-restricted-paths": ["error", { zones: boundaryZones }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: testFiles,
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: [
            ...boundaryZones,
            {
              target: "./src",
              from: ["./tests", "./bench"],
              message: "The product does not import tests or the bench.",
            },
          ],
        },
      ],
    },
  },
  {
    // app composes features through their index modules, not their internals.
    files: ["src/app/**/*.{ts,tsx}"],
    ignores: testFiles,
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/features/*/*"], message: "Import a feature through its index module." }] },
      ],
    },
  },
  prettier,
);
