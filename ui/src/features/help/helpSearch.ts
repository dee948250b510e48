// Help search and the bold label of a bullet.
import type { HelpTopic } from "./types";

function topicTexts(topic: HelpTopic): string[] {
  const out = [topic.title, topic.summary];
  for (const b of topic.blocks) {
    if (b.heading) out.push(b.heading);
    if (b.tip) out.push(b.tip);
    out.push(...(b.paragraphs ?? []), ...(b.bullets ?? []), ...(b.steps ?? []));
  }
  return out;
}

export function matchingTopics(topics: readonly HelpTopic[], query: string): HelpTopic[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...topics];
  return topics.filter((t) => topicTexts(t).some((text) => text.toLowerCase().includes(q)));
}

// The shown topic: the matching one with the selected id, else the first match.
export function shownTopic(matches: readonly HelpTopic[], selectedId: string): HelpTopic | null {
  return matches.find((t) => t.id === selectedId) ?? matches[0] ?? null;
}

// A bullet's label: the text up to and including its first ": " when that lies after at least one
// character and before the 48th.
export function splitBullet(text: string): { label: string | null; rest: string } {
  const i = text.indexOf(": ");
  if (i >= 1 && i < 47) return { label: text.slice(0, i + 1), rest: text.slice(i + 1) };
  return { label: null, rest: text };
}
