import { AppErrorBoundary } from "../lib/ErrorBoundary";
import { AppShell } from "./shell";
import { DetachedMapShell } from "./detached-map";

export function chooseShell(search: string): "main" | "detached-map" {
  return new URLSearchParams(search).get("detached") === "map" ? "detached-map" : "main";
}

export function Root({ search }: { search: string }) {
  return (
    <AppErrorBoundary>{chooseShell(search) === "detached-map" ? <DetachedMapShell /> : <AppShell />}</AppErrorBoundary>
  );
}
