// The detached map window's page; its map comes with the map feature.
import { useEffect } from "react";
import { pageReady } from "../../lib/bridge";
import { applyThemeAndLanguage, readMirror } from "../../lib/settings";
import { PRODUCT_NAME, APP_VERSION } from "../../lib/version";

export function DetachedMapShell() {
  useEffect(() => {
    const stop = applyThemeAndLanguage(readMirror());
    pageReady();
    return stop;
  }, []);
  return (
    <main className="placeholder-shell" data-shell="detached-map">
      <h1>{PRODUCT_NAME}</h1>
      <p>{APP_VERSION}</p>
    </main>
  );
}
