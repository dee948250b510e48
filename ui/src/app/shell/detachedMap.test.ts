import { describe, expect, it } from "vitest";
import { readAction, radiusOverlayFor } from "./detachedMap";

const state = {
  dbPath: "/db/Home.db",
  center: [50, 8],
  zoom: 10,
  baseLayer: "topo",
  clusteringEnabled: true,
  showProximity: false,
};

describe("detached map actions", () => {
  it.each([
    [{ type: "ready" }, { type: "ready" }],
    [
      { type: "select-code", code: null },
      { type: "select-code", code: null },
    ],
    [{ type: "select-code", code: 5 }, null],
    [
      { type: "show-in-table", code: "GC1" },
      { type: "show-in-table", code: "GC1" },
    ],
    [{ type: "show-in-table" }, null],
    [
      { type: "edit-cache", code: "GC1" },
      { type: "edit-cache", code: "GC1", tab: "general" },
    ],
    [{ type: "open-listing", url: 7 }, null],
    [
      { type: "persist-state", state },
      { type: "persist-state", state },
    ],
    [{ type: "persist-state", state: { ...state, zoom: "x" } }, null],
    [{ type: "persist-state", state: { ...state, baseLayer: "space" } }, null],
    [
      { type: "dock-map", state: null },
      { type: "dock-map", state: null },
    ],
    [
      { type: "dock-map", state: { bad: 1 } },
      { type: "dock-map", state: null },
    ],
    [{ type: "delete-everything" }, null],
    ["ready", null],
    [null, null],
  ])("%j → %j", (raw, action) => expect(readAction(raw)).toEqual(action));
});

describe("radius overlay", () => {
  const c = { lat: 50, lon: 8 };
  it.each([
    [{ minKm: 2, maxKm: 10 }, "2,0 km – 10,0 km"],
    [{ minKm: null, maxKm: 0.5 }, "≤ 500 m"],
    [{ minKm: 150, maxKm: null }, "≥ 150 km"],
  ])("%o is labelled %s", (range, label) => {
    expect(radiusOverlayFor(range, true, c, true, "de")).toEqual({ ...c, ...range, isCustom: true, label });
  });
  it("is absent without an active filter or a centre", () => {
    expect(radiusOverlayFor({ minKm: null, maxKm: 5 }, false, c, false, "de")).toBeNull();
    expect(radiusOverlayFor({ minKm: null, maxKm: 5 }, true, null, false, "de")).toBeNull();
  });
});
