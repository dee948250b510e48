// The table's window keys (Ctrl+A checks every row, Delete deletes the checked caches, Escape unchecks
// them) and the closing of the column menu (outside mouse-down, Escape, a window resize).
import { useEffect } from "react";
import { isModalOpen } from "../../lib/Modal";
import { isEditableTarget } from "./selection";

export function useTableKeys(
  checkedCodes: readonly string[],
  sortedCodes: readonly string[],
  onCheckedCodesChange: (codes: string[]) => void,
  onDeleteChecked: () => void,
  menuOpen: boolean,
) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isEditableTarget(e.target) || isModalOpen()) return;
      if ((e.ctrlKey || e.metaKey) && (e.key === "a" || e.key === "A")) {
        e.preventDefault();
        onCheckedCodesChange([...new Set([...checkedCodes, ...sortedCodes])]);
      } else if (e.key === "Delete" && checkedCodes.length > 0) {
        onDeleteChecked();
      } else if (e.key === "Escape" && !menuOpen) {
        if (checkedCodes.length > 0) onCheckedCodesChange([]);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [checkedCodes, sortedCodes, onCheckedCodesChange, onDeleteChecked, menuOpen]);
}

// `close` must keep its identity across renders.
export function useMenuClosing(open: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const down = (e: MouseEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest(".column-menu")) close();
    };
    const key = (e: KeyboardEvent) => e.key === "Escape" && close();
    window.addEventListener("mousedown", down);
    window.addEventListener("keydown", key);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("mousedown", down);
      window.removeEventListener("keydown", key);
      window.removeEventListener("resize", close);
    };
  }, [open, close]);
}
