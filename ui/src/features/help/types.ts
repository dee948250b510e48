// The help topics: data of the page, one table per language with the same topics in the same order.
export interface HelpBlock {
  heading?: string;
  paragraphs?: string[];
  steps?: string[];
  bullets?: string[];
  tip?: string;
}

export interface HelpTopic {
  id: HelpTopicId;
  title: string;
  summary: string;
  blocks: HelpBlock[];
}

export type HelpTopicId =
  | "getting-started"
  | "databases"
  | "import"
  | "browser-sync"
  | "table-edit"
  | "filters"
  | "map"
  | "stats"
  | "macros"
  | "export"
  | "settings";
