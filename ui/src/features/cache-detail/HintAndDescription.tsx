// The drawer's hint (hidden until asked, ROT13 on demand; the caller keys it by cache, a key of its own among
// the siblings) and descriptions.
import { useState } from "react";
import { decodeRot13Hint, htmlToDisplayText } from "../../lib/geo";
import type { DetailDrawerProps } from "./drawerTypes";

export function HintSection({ hint, t }: { hint: string } & Pick<DetailDrawerProps, "t">) {
  const [hintShown, setHintShown] = useState(false);
  const [rot13, setRot13] = useState(false);
  return (
    <section className="detail-section" data-section="hint">
      <div className="detail-section-head">
        <span>{t.detailHint}</span>
        <button type="button" className="link-btn" onClick={() => setHintShown((v) => !v)}>
          {hintShown ? t.hintHide : t.hintShow}
        </button>
        {hintShown ? (
          <button
            type="button"
            className={`link-btn ${rot13 ? "active" : ""}`}
            title={t.hintRot13Title}
            onClick={() => setRot13((v) => !v)}
          >
            ROT13
          </button>
        ) : null}
      </div>
      <div className="hint-box">{hintShown ? (rot13 ? decodeRot13Hint(hint) : hint) : t.hintHiddenNotice}</div>
    </section>
  );
}

export function DescriptionSection({ short, long, t }: { short: string; long: string } & Pick<DetailDrawerProps, "t">) {
  const texts = [short, long].filter((text) => text.trim() !== "");
  if (texts.length === 0) return null;
  return (
    <section className="detail-section" data-section="description">
      <div className="detail-section-head">
        <span>{t.detailDescription}</span>
      </div>
      {texts.map((text, i) => (
        <p key={i} className="desc-text selectable">
          {htmlToDisplayText(text)}
        </p>
      ))}
    </section>
  );
}
