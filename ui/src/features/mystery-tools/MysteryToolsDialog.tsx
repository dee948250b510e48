// Coordinate converter, projection and distance, and text helpers for puzzle caches: the dialog and its
// tabs (mysteryTabs.tsx), with the state and shared parts in mysteryParts.tsx.
import { useEffect, useState } from "react";
import { Calculator } from "lucide-react";
import { formatCoordsDdm, type LatLon } from "../../lib/geo";
import type { Dictionary } from "../../lib/i18n";
import { Modal } from "../../lib/Modal";
import type { ToastKind } from "../../lib/toast";
import type { CacheRecord, Language } from "../../lib/types";
import { finitePoint, INITIAL, useTabParts, type MysteryState, type Tab } from "./mysteryParts";
import { CiphersTab, ConverterTab, ProjectionTab } from "./mysteryTabs";

export interface MysteryToolsDialogProps {
  open: boolean;
  selectedCache: CacheRecord | null;
  homeCoords: LatLon | null;
  hasActiveDb: boolean;
  lang: Language;
  t: Dictionary;
  onWaypointsChanged: () => void;
  onToast: (kind: ToastKind, text: string) => void;
  onClose: () => void;
}

// The state lives while the page runs; the card is drawn only while open.
export function MysteryToolsDialog(p: MysteryToolsDialogProps) {
  const [state, setState] = useState<MysteryState>(INITIAL);
  useEffect(() => {
    if (!p.open) return;
    const source = finitePoint(p.selectedCache) ?? p.homeCoords;
    if (!source) return;
    const ddm = formatCoordsDdm(source.lat, source.lon);
    setState((s) => ({
      ...s,
      input: s.input === "" ? ddm : s.input,
      projStart: s.projStart === "" ? ddm : s.projStart,
      pointA: s.pointA === "" ? ddm : s.pointA,
    }));
    // on opening only
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.open]);
  if (!p.open) return null;
  return <MysteryCard {...p} state={state} setState={setState} />;
}

function MysteryCard({
  state: s,
  setState,
  ...p
}: MysteryToolsDialogProps & { state: MysteryState; setState: (f: (s: MysteryState) => MysteryState) => void }) {
  const { t, lang } = p;
  const set = (patch: Partial<MysteryState>) => setState((x) => ({ ...x, ...patch }));
  const parts = useTabParts(s, set, t, lang, p.selectedCache, p.homeCoords);

  const tabs: [Tab, string][] = [
    ["converter", t.mysteryTabConverter],
    ["projection", t.mysteryTabProjection],
    ["ciphers", t.mysteryTabCiphers],
  ];

  return (
    <Modal
      className="mystery-dialog"
      titleId="mystery-title"
      onClose={p.onClose}
      title={t.mysteryTitle}
      icon={<Calculator size={16} aria-hidden />}
      closeLabel={t.close}
    >
      <nav className="mystery-tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={s.tab === id}
            className={`mystery-tab${s.tab === id ? " active" : ""}`}
            data-tab={id}
            onClick={() => set({ tab: id })}
          >
            {label}
          </button>
        ))}
      </nav>
      <div className="modal-body" data-mystery-tab={s.tab}>
        {s.tab === "converter" && <ConverterTab {...parts} />}
        {s.tab === "projection" && (
          <ProjectionTab
            {...parts}
            selectedCache={p.selectedCache}
            hasActiveDb={p.hasActiveDb}
            onWaypointsChanged={p.onWaypointsChanged}
            onToast={p.onToast}
          />
        )}
        {s.tab === "ciphers" && <CiphersTab {...parts} />}
      </div>
      <footer className="modal-footer">
        <button type="button" className="btn btn-secondary" onClick={p.onClose}>
          {t.close}
        </button>
      </footer>
    </Modal>
  );
}
