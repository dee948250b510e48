// Every library the page or the program ships with is named in the licences view.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { OSS_COMPONENTS } from "./licenses";
import { LICENSE_TEXTS } from "./licenseTexts";

const root = resolve(__dirname, "../../../..");

// The link libraries of the product's targets in CMakeLists.txt.
function linkedLibraries(): string[] {
  const cmake = readFileSync(resolve(root, "CMakeLists.txt"), "utf8");
  const out = new Set<string>();
  for (const m of cmake.matchAll(
    /target_link_libraries\(\s*(trevanto_core|trevanto_platform|trevanto_assets|trevanto)\s+([^)]*)\)/g,
  )) {
    for (const token of m[2]!.split(/\s+/)) {
      if (token === "" || token === "PUBLIC" || token === "PRIVATE" || token === "INTERFACE") continue;
      if (token.startsWith("trevanto_")) continue;
      out.add(token);
    }
  }
  return [...out];
}

describe("licences", () => {
  it("names every dependency of ui/package.json", () => {
    const pkg = JSON.parse(readFileSync(resolve(root, "ui/package.json"), "utf8")) as {
      dependencies: Record<string, string>;
    };
    const named = new Set(OSS_COMPONENTS.flatMap((c) => c.npm ?? []));
    const missing = Object.keys(pkg.dependencies).filter((d) => !named.has(d));
    expect(missing).toEqual([]);
  });
  it("names every library the program links", () => {
    const libs = linkedLibraries();
    expect(libs).toContain("CURL::libcurl");
    const named = new Set(OSS_COMPONENTS.flatMap((c) => c.cmake ?? []));
    expect(libs.filter((l) => !named.has(l))).toEqual([]);
  });
  it("holds the four standard licence texts", () => {
    expect(LICENSE_TEXTS.map((l) => l.name)).toEqual([
      "MIT License",
      "BSD 2-Clause License",
      "ISC License",
      "Apache License, Version 2.0",
    ]);
    expect(LICENSE_TEXTS[3]!.text).toContain("TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION");
  });
});
