import { describe, expect, it } from "vitest";
import { chooseShell } from "./Root";

describe("chooseShell", () => {
  it.each([
    ["?detached=map", "detached-map"],
    ["", "main"],
    ["?detached=", "main"],
    ["?detached=Map", "main"],
    ["?detached=table", "main"],
    ["?other=1&detached=map", "detached-map"],
  ])("%s selects %s", (search, shell) => {
    expect(chooseShell(search)).toBe(shell);
  });
});
