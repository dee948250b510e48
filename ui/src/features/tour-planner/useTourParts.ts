// The tour planner's state that is not drawing: the drag of a stop by its handle, and the exports and
// copying of the stops.
import { useEffect, useRef, useState, type RefObject } from "react";
import { errorText, invoke, saveFileDialog } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ToastKind } from "../../lib/toast";
import type { Language } from "../../lib/types";
import { tourFileBaseName } from "./tourText";

export interface StopDrag {
  code: string;
  target: string;
}

// While a stop is dragged, the stop under the pointer is its target; on release `onMove` moves it there.
export function useStopDrag(
  drag: StopDrag | null,
  setDrag: (d: StopDrag | null) => void,
  stopCodes: string[],
  rows: RefObject<Map<string, HTMLDivElement>>,
  onMove: (code: string, target: string) => void,
) {
  useEffect(() => {
    if (!drag) return;
    const target = (y: number) => {
      for (const code of stopCodes) {
        const el = rows.current.get(code);
        if (!el) continue;
        const r = el.getBoundingClientRect();
        if (r.top + r.height / 2 > y) return code;
      }
      return stopCodes[stopCodes.length - 1]!;
    };
    let current = drag;
    const move = (e: PointerEvent) => {
      current = { ...current, target: target(e.clientY) };
      setDrag(current);
    };
    const end = () => {
      if (current.target !== current.code) onMove(current.code, current.target);
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
    };
    // the listeners follow the drag's start
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drag?.code]);
}

interface ExportInputs {
  name: string;
  dbName: string | null;
  lang: Language;
  t: Dictionary;
  onToast: (kind: ToastKind, text: string) => void;
}

export function useTourExports(p: ExportInputs, stopCodes: string[]) {
  const { t, lang } = p;
  const [exporting, setExporting] = useState(false);
  const [copied, setCopied] = useState(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copyTimer.current), []);

  const exportAs = async (kind: "html" | "gpx") => {
    if (exporting || stopCodes.length === 0) return;
    const base = tourFileBaseName(p.name);
    const path =
      kind === "html"
        ? await saveFileDialog({
            title: t.exportHtmlTourDialogTitle,
            defaultPath: `${base}.html`,
            filters: [{ name: t.htmlFilterName, extensions: ["html", "htm"] }],
          })
        : await saveFileDialog({
            title: t.exportGpxDialogTitle,
            defaultPath: `${base}.gpx`,
            filters: [{ name: t.gpxFilterName, extensions: ["gpx"] }],
          });
    if (!path) return;
    setExporting(true);
    try {
      if (kind === "html") {
        const title = p.name.trim() || p.dbName || "Geocaching Tour";
        const r = await invoke("export_html_tour_file", { path, gcCodes: stopCodes, title, lang });
        p.onToast("success", t.toastFormatExported("HTML-Tour", r.cachesExported, r.waypointsExported, r.logsExported));
      } else {
        const r = await invoke("export_gpx_file", {
          path,
          gcCodes: stopCodes,
          includeWaypoints: true,
          separateWaypointsFile: false,
          asZip: false,
        });
        p.onToast("success", t.toastGpxExported(r.cachesExported, r.waypointsExported, r.logsExported));
      }
    } catch (err) {
      p.onToast("error", errorText(err));
    } finally {
      setExporting(false);
    }
  };

  const copyCodes = () => {
    if (stopCodes.length === 0) return;
    navigator.clipboard
      ?.writeText(stopCodes.join(", "))
      .then(() => {
        setCopied(true);
        clearTimeout(copyTimer.current);
        copyTimer.current = setTimeout(() => setCopied(false), 1800);
        p.onToast("success", t.toastCodesCopied(stopCodes.length));
      })
      .catch((err: unknown) => p.onToast("error", errorText(err)));
  };

  return { exporting, exportAs, copied, copyCodes };
}
