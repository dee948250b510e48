// The cache list's tools button with the planner and the mystery tools.
import { useEffect, useRef, useState } from "react";
import { Wrench } from "lucide-react";
import type { Dictionary } from "../../lib/i18n";

interface ToolsMenuProps {
  t: Dictionary;
  onOpenTourPlanner: () => void;
  onOpenMysteryTools: () => void;
  // The health check; its entry is disabled while undefined (no caches).
  onOpenDbHealth?: () => void;
}

export function ToolsMenu({ t, onOpenTourPlanner, onOpenMysteryTools, onOpenDbHealth }: ToolsMenuProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);
  const pick = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  return (
    <div className="tools-menu" ref={box}>
      <button
        type="button"
        className="btn btn-secondary btn-sm"
        data-action="tools-menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Wrench size={14} aria-hidden />
        {t.toolsButton}
      </button>
      {open && (
        <div className="tools-menu-list" role="menu">
          <button
            type="button"
            role="menuitem"
            className="tools-menu-item"
            data-tool="tour-planner"
            onClick={pick(onOpenTourPlanner)}
          >
            {t.toolsTourPlanner}
          </button>
          <button
            type="button"
            role="menuitem"
            className="tools-menu-item"
            data-tool="mystery"
            onClick={pick(onOpenMysteryTools)}
          >
            {t.toolsMysteryCalc}
          </button>
          <button
            type="button"
            role="menuitem"
            className="tools-menu-item"
            data-tool="db-health"
            disabled={!onOpenDbHealth}
            onClick={onOpenDbHealth && pick(onOpenDbHealth)}
          >
            {t.toolsDbHealth}
          </button>
        </div>
      )}
    </div>
  );
}
