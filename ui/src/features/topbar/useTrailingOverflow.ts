import { useLayoutEffect, useRef, useState, type RefObject } from "react";

// The width of the trailing icon group before it was first measured (three icon buttons and their gaps).
const TRAILING_GUESS = 114;

function px(value: string): number {
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
}

// The width a flex row's children take on one line: their widths and the gaps between them.
function naturalWidth(row: HTMLElement, skip: (child: HTMLElement) => boolean = () => false): number {
  const children = [...row.children].filter(
    (c): c is HTMLElement => c instanceof HTMLElement && !skip(c) && c.getClientRects().length > 0,
  );
  const gap = px(getComputedStyle(row).columnGap);
  return children.reduce((sum, c) => sum + c.getBoundingClientRect().width, 0) + gap * Math.max(0, children.length - 1);
}

// Whether the top bar's trailing buttons go into the overflow menu: true when the tabs, the menus and the
// trailing buttons do not fit on one line of the bar. The trailing group's width is remembered from when it
// was shown, so that the answer does not flip once it is hidden.
export function useTrailingOverflow(bar: RefObject<HTMLElement | null>): boolean {
  const [collapsed, setCollapsed] = useState(false);
  const trailingWidth = useRef(TRAILING_GUESS);

  useLayoutEffect(() => {
    const el = bar.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const strip = el.querySelector<HTMLElement>(".tab-strip");
      const actions = el.querySelector<HTMLElement>(".top-actions");
      if (!strip || !actions) return;
      const trailing = actions.querySelector<HTMLElement>(":scope > .top-trailing");
      if (trailing) trailingWidth.current = trailing.getBoundingClientRect().width;
      const isTrailing = (c: HTMLElement) => c.classList.contains("top-trailing") || c.classList.contains("top-more");
      const actionsGap = px(getComputedStyle(actions).columnGap);
      const style = getComputedStyle(el);
      const needed =
        naturalWidth(strip) +
        px(style.columnGap) +
        naturalWidth(actions, isTrailing) +
        actionsGap +
        trailingWidth.current +
        px(style.paddingLeft) +
        px(style.paddingRight);
      setCollapsed(needed > el.clientWidth + 0.5);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    for (const part of el.querySelectorAll(".tab-strip, .top-actions")) observer.observe(part);
    measure();
    return () => observer.disconnect();
  }, [bar]);

  return collapsed;
}
