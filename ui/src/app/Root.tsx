import { PRODUCT_NAME, APP_VERSION } from "../lib/version";

export function chooseShell(search: string): "main" | "detached-map" {
  return new URLSearchParams(search).get("detached") === "map" ? "detached-map" : "main";
}

export function Root({ search }: { search: string }) {
  const shell = chooseShell(search);
  return (
    <main className="placeholder-shell" data-shell={shell}>
      <h1>{PRODUCT_NAME}</h1>
      <p>{APP_VERSION}</p>
    </main>
  );
}
