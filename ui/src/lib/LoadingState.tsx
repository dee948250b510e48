import { LoaderCircle } from "lucide-react";

// A spinner with its text; the caller gives the element that announces it (role "status").
export function LoadingState({ text }: { text: string }) {
  return (
    <span className="loading-state">
      <LoaderCircle size={16} className="spin" aria-hidden /> {text}
    </span>
  );
}
