// The help card: a searchable list of topics and the selected topic.
import { useEffect, useMemo, useRef, type ComponentType } from "react";
import {
  BookOpen,
  ChartColumn,
  CodeXml,
  Compass,
  Database,
  Download,
  FileUp,
  Funnel,
  Globe,
  Lightbulb,
  Map as MapIcon,
  Search,
  Settings,
  Table2,
  X,
  type LucideProps,
} from "lucide-react";
import { openUrl } from "../../lib/bridge";
import type { Dictionary } from "../../lib/i18n";
import { COMMUNITY_URL, WEBSITE_URL } from "../../lib/links";
import { Modal } from "../../lib/Modal";
import type { Language } from "../../lib/types";
import { matchingTopics, shownTopic, splitBullet } from "./helpSearch";
import { TOPICS_DE } from "./topicsDe";
import { TOPICS_EN } from "./topicsEn";
import type { HelpTopicId } from "./types";

const ICONS: Record<HelpTopicId, ComponentType<LucideProps>> = {
  "getting-started": Compass,
  databases: Database,
  import: FileUp,
  "browser-sync": Globe,
  "table-edit": Table2,
  filters: Funnel,
  map: MapIcon,
  stats: ChartColumn,
  macros: CodeXml,
  export: Download,
  settings: Settings,
};

interface HelpDialogProps {
  open: boolean;
  lang: Language;
  t: Dictionary;
  query: string;
  selectedId: string;
  onQueryChange: (q: string) => void;
  onSelect: (id: string) => void;
  onClose: () => void;
}

function Bullet({ text }: { text: string }) {
  const { label, rest } = splitBullet(text);
  return (
    <li>
      {label !== null && <strong>{label}</strong>}
      {rest}
    </li>
  );
}

export function HelpDialog(props: HelpDialogProps) {
  if (!props.open) return null;
  return <HelpCard {...props} />;
}

function HelpCard({ lang, t, query, selectedId, onQueryChange, onSelect, onClose }: HelpDialogProps) {
  const topics = lang === "en" ? TOPICS_EN : TOPICS_DE;
  const matches = useMemo(() => matchingTopics(topics, query), [topics, query]);
  const topic = shownTopic(matches, selectedId);
  const content = useRef<HTMLDivElement>(null);
  useEffect(() => {
    content.current?.scrollTo?.({ top: 0 });
  }, [topic?.id]);
  const open = (url: string) => {
    openUrl(url).catch(() => {});
  };
  const Icon = topic ? ICONS[topic.id] : Search;

  return (
    <Modal
      className="help-dialog"
      titleId="help-title"
      onClose={onClose}
      title={t.helpModalTitle}
      icon={<BookOpen size={16} aria-hidden />}
      headerExtra={
        <>
          <div className="help-search">
            <Search size={14} aria-hidden />
            <input
              type="search"
              data-help="search"
              placeholder={t.helpSearchPlaceholder}
              value={query}
              onChange={(e) => onQueryChange(e.target.value)}
            />
            {query !== "" && (
              <button
                type="button"
                className="icon-btn"
                data-help="clear"
                aria-label={t.clearSearch}
                onClick={() => onQueryChange("")}
              >
                <X size={14} aria-hidden />
              </button>
            )}
          </div>
        </>
      }
      closeLabel={t.close}
    >
      <div className="modal-body help-body">
        <nav className="help-list" aria-label={t.helpModalTitle}>
          {matches.length === 0 && <div className="muted help-empty-list">{t.helpNoResults}</div>}
          {matches.map((m) => {
            const ItemIcon = ICONS[m.id];
            return (
              <button
                key={m.id}
                type="button"
                className={`help-item${topic?.id === m.id ? " active" : ""}`}
                data-topic={m.id}
                onClick={() => onSelect(m.id)}
              >
                <ItemIcon size={16} aria-hidden />
                <span>
                  {m.title}
                  <small>{m.summary}</small>
                </span>
              </button>
            );
          })}
        </nav>
        <div className="help-content" ref={content} data-help="content">
          {topic ? (
            <article data-shown-topic={topic.id}>
              <div className="help-topic-head">
                <Icon size={22} aria-hidden />
                <div>
                  <h3>{topic.title}</h3>
                  <p className="muted">{topic.summary}</p>
                </div>
              </div>
              {topic.blocks.map((b, i) => (
                <section key={i} className="help-block">
                  {b.heading && <h4>{b.heading}</h4>}
                  {b.paragraphs?.map((p, j) => (
                    <p key={j}>{p}</p>
                  ))}
                  {b.steps && (
                    <ol>
                      {b.steps.map((s, j) => (
                        <li key={j}>{s}</li>
                      ))}
                    </ol>
                  )}
                  {b.bullets && (
                    <ul>
                      {b.bullets.map((s, j) => (
                        <Bullet key={j} text={s} />
                      ))}
                    </ul>
                  )}
                  {b.tip && (
                    <div className="help-tip">
                      <Lightbulb size={16} aria-hidden />
                      <span>{b.tip}</span>
                    </div>
                  )}
                </section>
              ))}
            </article>
          ) : (
            <div className="help-empty" data-help="empty">
              <Search size={28} aria-hidden />
              <span>{t.helpNoResults}</span>
            </div>
          )}
        </div>
      </div>
      <footer className="modal-footer">
        {WEBSITE_URL !== "" && (
          <button type="button" className="link-btn" onClick={() => open(WEBSITE_URL)}>
            {t.aboutWebsiteLabel} {WEBSITE_URL}
          </button>
        )}
        {COMMUNITY_URL !== "" && (
          <button type="button" className="link-btn" onClick={() => open(COMMUNITY_URL)}>
            Discord
          </button>
        )}
        <button type="button" className="btn btn-primary" onClick={onClose}>
          {t.close}
        </button>
      </footer>
    </Modal>
  );
}
