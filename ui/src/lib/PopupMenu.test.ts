import { computePosition, type Platform } from "@floating-ui/react";
import { describe, expect, it } from "vitest";
import { menuPlacement } from "./PopupMenu";

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// Where a menu of w × h lands in a window of viewW × viewH, next to `anchor` (or at its top left point for a
// context menu): a platform of plain rectangles stands in for the page's layout.
async function place(
  anchor: Box,
  w: number,
  h: number,
  viewW: number,
  viewH: number,
  atPoint: boolean,
  align: "start" | "end",
) {
  const floating = {
    style: {} as Record<string, string>,
    ownerDocument: { documentElement: { clientHeight: viewH } },
  };
  const height = () => Math.min(h, floating.style.maxHeight ? parseFloat(floating.style.maxHeight) : Infinity);
  const platform: Partial<Platform> = {
    getElementRects: async () => ({
      reference: {
        x: anchor.left,
        y: anchor.top,
        width: anchor.right - anchor.left,
        height: anchor.bottom - anchor.top,
      },
      floating: { x: 0, y: 0, width: w, height: height() },
    }),
    getClippingRect: async () => ({ x: 0, y: 0, width: viewW, height: viewH }),
    getDimensions: async () => ({ width: w, height: height() }),
    isRTL: async () => false,
    isElement: async () => false,
    getDocumentElement: async () => ({}) as HTMLElement,
    getOffsetParent: async () => ({}) as Element,
    getScale: async () => ({ x: 1, y: 1 }),
    convertOffsetParentRelativeRectToViewportRelativeRect: async ({ rect }) => rect,
    getClientRects: async () => [],
  };
  const { placement, middleware } = menuPlacement(atPoint, align);
  const reference = {
    getBoundingClientRect: () => ({ ...anchor, x: anchor.left, y: anchor.top, width: 0, height: 0 }),
  };
  const p = await computePosition(reference, floating as unknown as HTMLElement, {
    placement,
    middleware,
    strategy: "fixed",
    platform: platform as Platform,
  });
  return { left: p.x, top: p.y, maxHeight: parseFloat(floating.style.maxHeight ?? "NaN") };
}

describe("context menu at a point", () => {
  it.each([
    // x, y, menu w, h, window w, h → left, top, max height
    [100, 100, 244, 410, 1100, 750, 100, 100, 734],
    [1090, 700, 244, 410, 1100, 750, 1100 - 244 - 8, 750 - 410 - 8, 734],
    [2, 3, 244, 450, 1100, 750, 8, 8, 734],
    // taller than the window: from the top margin, scrolling within the window
    [1000, 700, 244, 900, 1100, 750, 848, 8, 734],
    [500, 300, 244, 450, 200, 300, 8, 8, 284],
  ])("(%d, %d) %dx%d in %dx%d → (%d, %d) max %d", async (x, y, w, h, vw, vh, left, top, maxHeight) => {
    const point = { left: x, top: y, right: x, bottom: y };
    expect(await place(point, w, h, vw, vh, true, "start")).toEqual({ left, top, maxHeight });
  });
});

describe("menu by its button", () => {
  const button = (left: number, top: number) => ({ left, top, right: left + 100, bottom: top + 30 });
  it.each([
    // button at, menu w, h, window → left, top, max height
    ["end-aligned below", button(600, 10), 260, 300, 1100, 750, 440, 44, 750 - 8 - 44],
    ["flips to start at the left edge", button(20, 10), 260, 300, 1100, 750, 20, 44, 698],
    ["shifted in at a narrow window", button(20, 10), 260, 300, 200, 750, 8, 44, 698],
    ["above when below is short", button(600, 600), 260, 300, 1100, 750, 440, 296, 588],
    ["below and scrolling when neither fits", button(600, 300), 260, 900, 1100, 750, 440, 334, 408],
  ])("%s", async (_name, anchor, w, h, vw, vh, left, top, maxHeight) => {
    expect(await place(anchor, w, h, vw, vh, false, "end")).toEqual({ left, top, maxHeight });
  });

  it("start-aligned flips to the end at the right edge", async () => {
    expect((await place(button(900, 10), 260, 100, 1100, 750, false, "start")).left).toBe(1000 - 260);
  });
});
