// Cache-type badges: short label, colour class and colour by the type text.

export interface CacheTypeBadge {
  label: string;
  className: string;
  color: string;
}

const RULES: { test: string[]; label: string; className: string; color: string }[] = [
  { test: ["traditional"], label: "Tradi", className: "badge-tradi", color: "#10b981" },
  { test: ["multi"], label: "Multi", className: "badge-multi", color: "#f59e0b" },
  { test: ["unknown", "mystery"], label: "Mystery", className: "badge-mystery", color: "#3b82f6" },
  { test: ["earth"], label: "Earth", className: "badge-earth", color: "#06b6d4" },
  { test: ["virtual"], label: "Virtual", className: "badge-virtual", color: "#a855f7" },
  { test: ["letterbox"], label: "Letterbox", className: "badge-letterbox", color: "#ec4899" },
  { test: ["wherigo"], label: "Wherigo", className: "badge-wherigo", color: "#6366f1" },
  { test: ["event", "cito"], label: "Event", className: "badge-event", color: "#ef4444" },
  { test: ["webcam"], label: "Webcam", className: "badge-virtual", color: "#a855f7" },
  { test: ["lab"], label: "Lab", className: "badge-lab", color: "#f97316" },
];

export function cacheTypeBadge(type: string | null | undefined): CacheTypeBadge {
  const text = type ?? "";
  const lower = text.toLowerCase();
  const rule = RULES.find((r) => r.test.some((t) => lower.includes(t)));
  if (rule) return { label: rule.label, className: rule.className, color: rule.color };
  return { label: text, className: "badge-other", color: "#94a3b8" };
}
