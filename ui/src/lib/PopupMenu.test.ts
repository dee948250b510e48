import { describe, expect, it } from "vitest";
import { placeAtPoint, placeByAnchor } from "./PopupMenu";

describe("context menu at a point", () => {
  it.each([
    // x, y, menu w, h, window w, h → left, top, max height
    [100, 100, 244, 410, 1100, 750, 100, 100, 734],
    [1090, 700, 244, 410, 1100, 750, 1100 - 244 - 8, 750 - 410 - 8, 734],
    [2, 3, 244, 450, 1100, 750, 8, 8, 734],
    // taller than the window: from the top margin, scrolling within the window
    [1000, 700, 244, 900, 1100, 750, 848, 8, 734],
    [500, 300, 244, 450, 200, 300, 8, 8, 284],
  ])("(%d, %d) %dx%d in %dx%d → (%d, %d) max %d", (x, y, w, h, vw, vh, left, top, maxHeight) => {
    expect(placeAtPoint(x, y, w, h, vw, vh)).toEqual({ left, top, maxHeight });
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
  ])("%s", (_name, anchor, w, h, vw, vh, left, top, maxHeight) => {
    expect(placeByAnchor(anchor, w, h, vw, vh, "end")).toEqual({ left, top, maxHeight });
  });

  it("start-aligned flips to the end at the right edge", () => {
    expect(placeByAnchor(button(900, 10), 260, 100, 1100, 750, "start").left).toBe(1000 - 260);
  });
});
