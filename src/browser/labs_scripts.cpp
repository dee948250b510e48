/*
 * Supplies the JavaScript that the import runs inside its tab, one function body per constant.
 * Each body looks at the page as it stands at that moment, clicks at most one control and returns
 * a plain object; waiting and repeating are left to the caller. Changing the page size takes three
 * of them in order: the opener opens the menu, the option script clicks an entry, and the size
 * probe is polled against the numbers the opener returned. The bodies that need the shared helpers
 * are joined to them during static initialization, so initializers of globals in other source
 * files must not read these strings.
 */
#include "browser/labs_scripts.h"

#include <string_view>

namespace trevanto::browser {

namespace {

// Shared by the probes: the sign-in test without the path "/account/signin", the spinner test and the
// digits of a control's text.
constexpr std::string_view kHelpers =
    R"JS(const __trvnSigninForm = () => !!(document.querySelector('form[action*="signin" i]') ||
    document.querySelector('input[name="Password"]') || document.querySelector('input#Password'));
const __trvnIsSignin = () => {
  const path = String(location.pathname || '').toLowerCase();
  const host = String(location.hostname || '').toLowerCase();
  return path.includes('/signin') || host.includes('identity.') || __trvnSigninForm();
};
const __trvnHasSpinner = () => !!(document.querySelector('.MuiCircularProgress-root') ||
    document.querySelector('[role="progressbar"]') || document.querySelector('.loading-spinner') ||
    document.querySelector('.spinner'));
const __trvnDigits = (el) => {
  const digits = String((el && el.textContent) || '').replace(/[^0-9]/g, '');
  return digits ? parseInt(digits, 10) : null;
};
const __trvnSizeSelect = () => document.getElementById('logs-per-page-select');
const __trvnSectionCount = () => document.querySelectorAll('section.epic').length;
)JS";

}  // namespace

// Tries three places in turn and stops at the first GUID: the gcUser object of the page's
// __NEXT_DATA__ JSON, a depth-first search of that same JSON, then a pattern match over the inline
// scripts. The search starts at depth 1 and gives up beyond 8, which bounds the recursion; arrays
// count as a level too. JSON that does not parse is swallowed on purpose, so that the inline
// scripts still get their turn. publicGuid stays null when all three find nothing, while href and
// isSignin are returned in every case.
const std::string kLabsUserIdScript =
    R"JS(const pattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const isId = (v) => typeof v === 'string' && pattern.test(v.trim());
let publicGuid = null;
const next = document.getElementById('__NEXT_DATA__');
if (next && next.textContent) {
  try {
    const data = JSON.parse(next.textContent);
    const user = data && data.props && data.props.pageProps && data.props.pageProps.gcUser;
    if (user && isId(user.publicGuid)) {
      publicGuid = user.publicGuid.trim();
    } else {
      const search = (node, depth) => {
        if (!node || typeof node !== 'object' || depth > 8) return null;
        if (!Array.isArray(node) && isId(node.publicGuid)) return node.publicGuid.trim();
        for (const key of Object.keys(node)) {
          const found = search(node[key], depth + 1);
          if (found) return found;
        }
        return null;
      };
      publicGuid = search(data, 1);
    }
  } catch (e) {}
}
if (!publicGuid) {
  const inline = /publicGuid["']?\s*:\s*["']([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})["']/i;
  for (const script of document.querySelectorAll('script')) {
    const text = script.textContent || '';
    if (!text.includes('publicGuid')) continue;
    const match = text.match(inline);
    if (match) {
      publicGuid = match[1];
      break;
    }
  }
}
const path = String(location.pathname || '').toLowerCase();
const host = String(location.hostname || '').toLowerCase();
const isSignin = path.includes('/account/signin') || path.includes('/signin') || host.includes('identity.') ||
  !!(document.querySelector('form[action*="signin" i]') || document.querySelector('input[name="Password"]') ||
     document.querySelector('input#Password'));
return { publicGuid, href: String(location.href), isSignin };
)JS";

// hasLogsContainer is deliberately broad, since a bare main element satisfies it. A page with main
// but no section.epic gives hasLogsContainer true with sectionCount 0, so the flag shows that the
// page frame is there, not that logs have rendered.
const std::string kLabsPageProbeScript = std::string(kHelpers) + R"JS(return {
  href: String(location.href),
  isSignin: __trvnIsSignin(),
  sectionCount: __trvnSectionCount(),
  hasSelect: !!__trvnSizeSelect(),
  hasLogsContainer: !!document.querySelector('section.epic, #logs-per-page-select, .logs-container, main'),
  hasSpinner: __trvnHasSpinner(),
};
)JS";

// The result is built before the control is touched, so sectionCount and currentValue describe the
// old page size and can be compared with later probes. The mouse events are dispatched by hand
// because click() alone fires no mousedown, which is what a Material UI select opens on; they
// bubble so that handlers further up the tree receive them. currentValue joins all digits of the
// control's text, so "25 per page" gives 25 and a text without digits gives null. hasNextButton is
// true for any enabled arrow button, whichever way it points.
const std::string kLabsPageSizeOpenerScript = std::string(kHelpers) + R"JS(const select = __trvnSizeSelect();
if (!select) return { found: false, sectionCount: 0, currentValue: null, hasNextButton: false };
const hasNextButton = Array.from(document.querySelectorAll('button.logs-arrow-button'))
  .some((b) => !b.disabled && b.getAttribute('aria-disabled') !== 'true');
const result = { found: true, sectionCount: __trvnSectionCount(), currentValue: __trvnDigits(select), hasNextButton };
select.scrollIntoView({ block: 'center', behavior: 'instant' });
if (typeof select.focus === 'function') select.focus();
for (const type of ['mousedown', 'mouseup']) {
  select.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0 }));
}
select.click();
return result;
)JS";

// Needs the menu to be open already. The wider selectors are used only when the exact one matches
// nothing; an entry can match both of them, hence the removal of duplicates. A purely numeric
// data-value wins over the visible text, whose digits are joined: "1.000" counts as 1000. Entries
// without a number are passed over, and on a tie the first one stays. With 10, 25 and 100 on offer
// it clicks 100 and returns maxValue 100; clicked false with an itemCount above 0 means that
// entries exist but none carries a number.
const std::string kLabsLargestOptionScript =
    R"JS(let items = Array.from(document.querySelectorAll('li.MuiButtonBase-root.MuiMenuItem-root'));
if (items.length === 0) {
  items = Array.from(document.querySelectorAll('li.MuiMenuItem-root'))
    .concat(Array.from(document.querySelectorAll('[role="listbox"] li[role="option"]')));
  items = items.filter((item, index) => items.indexOf(item) === index);
}
const valueOf = (item) => {
  const data = item.getAttribute('data-value');
  if (data !== null && data.trim() !== '' && /^[0-9]+$/.test(data.trim())) return parseInt(data.trim(), 10);
  const digits = String(item.textContent || '').replace(/[^0-9]/g, '');
  return digits ? parseInt(digits, 10) : NaN;
};
let best = null;
let bestValue = -Infinity;
for (const item of items) {
  const value = valueOf(item);
  if (Number.isFinite(value) && value > bestValue) {
    best = item;
    bestValue = value;
  }
}
if (!best) return { clicked: false, maxValue: null, itemCount: items.length };
best.click();
return { clicked: true, maxValue: bestValue, itemCount: items.length };
)JS";

// Changes nothing on the page, so it can be repeated while the list renders. currentValue is null
// when the control is missing for a moment, because the digit helper accepts a missing element.
const std::string kLabsPageSizeProbeScript = std::string(kHelpers) + R"JS(return {
  sectionCount: __trvnSectionCount(),
  currentValue: __trvnDigits(__trvnSizeSelect()),
  hasSpinner: __trvnHasSpinner(),
};
)JS";

// Hidden buttons are dropped first; the getClientRects test also catches a button whose parent is
// not displayed. A single visible button is taken unless its label, title or text points
// backwards, so an unlabelled one counts as the way on. Among several, the first with a forward
// word wins, else the last: "Zurück" and "Weiter" lead to "Weiter". The words are matched against
// lower-cased text and must be written in lower case. A disabled target is reported and not
// clicked, which lets the caller tell the last page from a page without buttons.
const std::string kLabsNextPageScript =
    R"JS(let buttons = Array.from(document.querySelectorAll('button.button.button-secondary.logs-arrow-button'));
if (buttons.length === 0) buttons = Array.from(document.querySelectorAll('button.logs-arrow-button'));
const visible = buttons.filter((b) => {
  const style = window.getComputedStyle(b);
  return style.display !== 'none' && style.visibility !== 'hidden' && b.getClientRects().length > 0;
});
if (visible.length === 0) return { clicked: false, reason: 'not_found', count: 0 };
const hint = (b) => [b.getAttribute('aria-label') || '', b.getAttribute('title') || '', b.textContent || '']
  .join(' ').toLowerCase();
const backwards = (b) => ['prev', 'back', 'zurück', 'left'].some((w) => hint(b).includes(w));
const forwards = (b) => ['next', 'forward', 'weiter', 'right'].some((w) => hint(b).includes(w));
let target = null;
if (visible.length === 1) {
  target = backwards(visible[0]) ? null : visible[0];
} else {
  target = visible.find(forwards) || visible[visible.length - 1];
}
if (!target) return { clicked: false, reason: 'only_prev', count: visible.length };
if (target.disabled || target.getAttribute('aria-disabled') === 'true' || target.classList.contains('disabled')) {
  return { clicked: false, reason: 'disabled', count: visible.length };
}
target.scrollIntoView({ block: 'center', behavior: 'instant' });
target.click();
return { clicked: true, reason: 'ok', count: visible.length };
)JS";

// The stage title is the first div under the date's parent element; only when that gives no text
// is the log body searched. An item is dropped only if both the adventure title and the stage
// title are empty, so a missing date leaves dateText empty but keeps the item. A section is
// returned even with no items. The dates stay as the page shows them, which is why the page
// language goes along with them. White space is collapsed, so a title broken over two lines comes
// back as one.
const std::string kLabsSectionReaderScript =
    R"JS(const collapse = (s) => String(s || '').replace(/\s+/g, ' ').trim();
const sections = [];
for (const section of document.querySelectorAll('section.epic')) {
  const titleElement = section.querySelector('span.adventure-title-text');
  const adventureTitle = titleElement ? collapse(titleElement.textContent) : '';
  const items = [];
  for (const item of section.querySelectorAll('ul li')) {
    const dateElement = item.querySelector('small.log-date');
    const dateText = dateElement ? collapse(dateElement.textContent) : '';
    let stageTitle = '';
    const beside = dateElement && dateElement.parentElement ? dateElement.parentElement.querySelector('div') : null;
    if (beside) stageTitle = collapse(beside.textContent);
    if (!stageTitle) {
      const body = item.querySelector('.log-body > div:not(.key-photo-thumb) > div');
      if (body) stageTitle = collapse(body.textContent);
    }
    if (adventureTitle || stageTitle) items.push({ stageTitle, dateText });
  }
  sections.push({ adventureTitle, items });
}
const lang = document.documentElement.getAttribute('lang') || navigator.language || '';
return { lang, sections };
)JS";

}  // namespace trevanto::browser
