// What the caches tab does to caches: the user flag, the personal note, deleting one or the checked caches
// (after asking; a failed delete reloads nothing), and copying a text with a short confirmation on the copied control.
import { useCallback, useMemo, useRef, useState } from "react";
import { askBox, errorText, invoke } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import type { ShowToast } from "../../lib/toast";
import type { CacheRecord } from "../../lib/types";

export function useCacheActions(
  caches: CacheRecord[],
  setCaches: React.Dispatch<React.SetStateAction<CacheRecord[]>>,
  reloadStatusAndCaches: () => Promise<void>,
  showToast: ShowToast,
  t: Dictionary,
) {
  const patchCache = useCallback(
    (code: string, patch: Partial<CacheRecord>) => {
      setCaches((list) => list.map((c) => (c.gcCode === code ? { ...c, ...patch } : c)));
    },
    [setCaches],
  );
  return useMemo(() => {
    const cacheLabel = (code: string) => {
      const c = caches.find((x) => x.gcCode === code);
      return c ? t.confirmDeleteCacheLabel(code, c.name) : code;
    };
    return {
      toggleUserFlag: (gcCode: string, userFlag: boolean) => {
        invoke("set_cache_user_flag", { gcCode, userFlag }).then(
          () => patchCache(gcCode, { userFlag }),
          (err: unknown) => showToast("error", errorText(err)),
        );
      },
      saveNote: async (gcCode: string, personalNote: string | null) => {
        try {
          const stored = await invoke("set_cache_personal_note", { gcCode, personalNote });
          patchCache(gcCode, { personalNote: stored });
        } catch (err) {
          showToast("error", errorText(err));
        }
      },
      deleteCache: async (gcCode: string) => {
        const ok = await askBox(t.confirmDeleteSingleCacheMsg(cacheLabel(gcCode)), {
          title: t.confirmDeleteCacheTitle,
          kind: "warning",
          okLabel: t.confirmDeleteOk,
          cancelLabel: t.cancel,
        });
        if (!ok) return;
        try {
          await invoke("delete_cache", { gcCode });
        } catch (err) {
          showToast("error", errorText(err));
          return;
        }
        showToast("success", t.toastCacheDeleted(gcCode));
        await reloadStatusAndCaches();
      },
      deleteCaches: async (codes: string[]) => {
        if (codes.length === 0) return;
        const one = codes.length === 1;
        const ok = await askBox(
          one ? t.confirmDeleteSingleCacheMsg(cacheLabel(codes[0]!)) : t.confirmDeleteMultiCachesMsg(codes.length),
          {
            title: one ? t.confirmDeleteCacheTitle : t.confirmDeleteCachesTitle,
            kind: "warning",
            okLabel: t.confirmDeleteOk,
            cancelLabel: t.cancel,
          },
        );
        if (!ok) return;
        let n: number;
        try {
          n = await invoke("delete_caches", { gcCodes: codes });
        } catch (err) {
          showToast("error", errorText(err));
          return;
        }
        showToast("success", t.toastCachesDeleted(n));
        await reloadStatusAndCaches();
      },
    };
  }, [caches, patchCache, reloadStatusAndCaches, showToast, t]);
}

// Copies a text; `copyKey` names the control that copied last, for 1.5 seconds.
export function useCopy() {
  const [copyKey, setCopyKey] = useState<string | null>(null);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const copyText = useCallback((text: string, key: string) => {
    navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopyKey(key);
        clearTimeout(copyTimer.current);
        copyTimer.current = setTimeout(() => setCopyKey((k) => (k === key ? null : k)), 1500);
      })
      .catch(() => {});
  }, []);
  return { copyKey, copyText };
}
