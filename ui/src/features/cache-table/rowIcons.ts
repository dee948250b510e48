// Icons of the table rows as CSS background images, built once from lucide's icon data. A row icon is one
// element with nothing for the renderer to transform or clip (an inline SVG brings both), which keeps
// refilling rows while the table scrolls cheap.
import * as circleCheck from "lucide-react/icons/circle-check";
import * as circleX from "lucide-react/icons/circle-x";
import * as triangleAlert from "lucide-react/icons/triangle-exclamation-point";
import * as flag from "lucide-react/icons/flag";
import * as stickyNote from "lucide-react/icons/sticky-note";
import * as mapPin from "lucide-react/icons/map-pin";
import * as heart from "lucide-react/icons/heart";
import * as crosshair from "lucide-react/icons/crosshair";
import * as copy from "lucide-react/icons/copy";
import * as check from "lucide-react/icons/check";
import * as wrench from "lucide-react/icons/wrench";

type IconNode = readonly (readonly [string, Readonly<Record<string, string | number>>])[];

// The icon modules export their drawing next to the component; the published types leave it out.
function nodeOf(module: unknown): IconNode {
  return (module as { __iconData: { node: IconNode } }).__iconData.node;
}

const escapeAttr = (v: string | number) =>
  String(v).replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

// The SVG document of an icon drawn in one stroke colour, as lucide draws it (24 units, stroke 2, round).
function iconSvg(node: IconNode, color: string): string {
  const body = node
    .map(([tag, attrs]) => {
      const list = Object.entries(attrs)
        .filter(([k]) => k !== "key")
        .map(([k, v]) => ` ${k}="${escapeAttr(v)}"`)
        .join("");
      return `<${tag}${list}/>`;
    })
    .join("");
  return `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="${escapeAttr(color)}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;
}

const iconUrl = (node: IconNode, color: string) =>
  `url("data:image/svg+xml,${encodeURIComponent(iconSvg(node, color))}")`;

// Muted grey that reads on both themes' backgrounds.
const MUTED = "#7b8ea2";

// Class suffix, drawing, colour.
const ROW_ICONS: readonly (readonly [string, unknown, string])[] = [
  ["found", circleCheck, "#22c55e"],
  ["archived", circleX, "#ef4444"],
  ["disabled", triangleAlert, "#f59e0b"],
  ["flag", flag, "#64748b"],
  ["flag-on", flag, "#ef4444"],
  ["note", stickyNote, MUTED],
  ["pin", mapPin, MUTED],
  ["heart", heart, MUTED],
  ["crosshair", crosshair, MUTED],
  ["copy", copy, MUTED],
  ["check", check, "#22c55e"],
  ["wrench", wrench, "#f59e0b"],
];

const ROW_ICON_STYLE_ID = "cache-table-row-icons";

export function rowIconCss(): string {
  return ROW_ICONS.map(
    ([name, module, color]) => `.ico-${name} { background-image: ${iconUrl(nodeOf(module), color)}; }`,
  ).join("\n");
}

let adopted: CSSStyleSheet | null = null;

// Adds the icon rules to the document once: as a constructed style sheet where the browser has them (no
// inline style element, which the page's content policy may refuse), else as a style element.
export function ensureRowIconStyles(doc: Document = document): void {
  const view = doc.defaultView;
  if (
    view &&
    "adoptedStyleSheets" in doc &&
    typeof view.CSSStyleSheet === "function" &&
    "replaceSync" in view.CSSStyleSheet.prototype
  ) {
    if (adopted && doc.adoptedStyleSheets.includes(adopted)) return;
    adopted = new view.CSSStyleSheet();
    adopted.replaceSync(rowIconCss());
    doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, adopted];
    return;
  }
  if (doc.getElementById(ROW_ICON_STYLE_ID)) return;
  const style = doc.createElement("style");
  style.id = ROW_ICON_STYLE_ID;
  style.textContent = rowIconCss();
  doc.head.append(style);
}
