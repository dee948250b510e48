#include "automations/pq_scripts.h"

#include "util/json.h"

namespace trevanto::automations {

namespace {

// The scope of the download links: the panel, else the table, else the document.
constexpr std::string_view kScopeAndLinks = R"JS(
  const scope = document.getElementById('DownloadablePQs') || document.getElementById('uxOfflinePQTable') || document;
  const links = Array.from(scope.querySelectorAll('a')).filter(function (a) {
    return (a.getAttribute('href') || '').toLowerCase().indexOf('downloadpq.ashx') >= 0;
  });
)JS";

}  // namespace

std::string_view pq_probe_script() {
  return R"JS(
  const href = String(location.href || '');
  const path = String(location.pathname || '').toLowerCase();
  const host = String(location.hostname || '').toLowerCase();
  let isSignin = path.indexOf('/account/signin') >= 0 || path.indexOf('/signin') >= 0 || host.indexOf('identity.') >= 0;
  if (!isSignin) {
    isSignin = Array.from(document.querySelectorAll('form')).some(function (f) {
      return (f.getAttribute('action') || '').toLowerCase().indexOf('signin') >= 0;
    }) || !!document.querySelector('input[name="Password"]') || !!document.getElementById('Password');
  }
  return {
    href: href,
    isSignin: isSignin,
    hasTabBtn: !!document.getElementById('DownloadablePQs-tab'),
    hasDownloadableDiv: !!document.getElementById('DownloadablePQs'),
    hasTable: !!document.getElementById('uxOfflinePQTable')
  };
)JS";
}

std::string_view pq_tab_click_script() {
  return R"JS(
  const tab = document.getElementById('DownloadablePQs-tab');
  if (!tab) return { found: false, alreadyActive: false };
  const parent = tab.parentElement;
  const alreadyActive = tab.getAttribute('aria-selected') === 'true' || tab.classList.contains('active') ||
    !!(parent && parent.classList && parent.classList.contains('active'));
  try { tab.scrollIntoView({ block: 'center', behavior: 'instant' }); } catch (e) {}
  tab.click();
  return { found: true, alreadyActive: alreadyActive };
)JS";
}

std::string_view pq_panel_script() {
  return R"JS(
  const panel = document.getElementById('DownloadablePQs');
  let divVisible = false;
  if (panel) {
    const style = getComputedStyle(panel);
    divVisible = style.display !== 'none' && style.visibility !== 'hidden' && panel.getClientRects().length > 0;
  }
  const table = document.getElementById('uxOfflinePQTable') || (panel ? panel.querySelector('table') : null);
  const scope = panel || table;
  let linkCount = 0;
  if (scope) {
    linkCount = Array.from(scope.querySelectorAll('a')).filter(function (a) {
      return (a.getAttribute('href') || '').toLowerCase().indexOf('downloadpq.ashx') >= 0;
    }).length;
  }
  let hasSpinner = false;
  if (panel) {
    hasSpinner = !!panel.querySelector('.loading, .spinner, .MuiCircularProgress-root, [role="progressbar"]') ||
      Array.from(panel.querySelectorAll('img')).some(function (img) {
        return (img.getAttribute('src') || '').toLowerCase().indexOf('loading') >= 0;
      });
  }
  return { divVisible: divVisible, hasTable: !!table, linkCount: linkCount, hasSpinner: hasSpinner };
)JS";
}

std::string_view pq_links_script() {
  static const std::string script = std::string(kScopeAndLinks) + R"JS(
  const clean = function (text) { return String(text || '').replace(/\s+/g, ' ').trim(); };
  return links.map(function (a) {
    const row = a.closest('tr');
    const name = clean(a.textContent) || clean(a.getAttribute('title')) || clean(a.getAttribute('aria-label')) ||
      (row ? clean(row.textContent) : '');
    return { name: name, href: a.getAttribute('href') || '', absHref: a.href || '' };
  });
)JS";
  return script;
}

std::string pq_click_link_script(std::string_view target_href, std::string_view target_abs) {
  std::string script = "\n  const targetHref = " + json_string(std::string(target_href)) +
                       ";\n  const targetAbs = " + json_string(std::string(target_abs)) + ";";
  script += kScopeAndLinks;
  script += R"JS(
  const link = links.find(function (a) { return a.getAttribute('href') === targetHref || a.href === targetAbs; });
  if (!link) return false;
  try { link.scrollIntoView({ block: 'center', behavior: 'instant' }); } catch (e) {}
  link.click();
  return true;
)JS";
  return script;
}

}  // namespace trevanto::automations
