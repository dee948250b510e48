#include "browser/page_scripts.h"

#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

// The initialisation script; "__PGC_HOST__" and "__LABS_HOST__" are replaced by JSON strings.
constexpr std::string_view kInitScript = R"JS((function () {
  try {
    if (window.top !== window) return;
    var PGC = __PGC_HOST__;
    var LABS = __LABS_HOST__;
    var PLACEHOLDERS = ["click to enter a note", "klicke, um eine notiz einzugeben",
      "zum eingeben einer notiz klicken", "add a personal cache note", "persönliche cache-notiz hinzufügen"];
    var isMarked = function (t) { return typeof t === "string" && t.indexOf("__TRVN_") === 0; };
    var showTitle = function (token, isSummary) {
      var cur = document.title || "";
      if (isSummary && (cur.indexOf("__TRVN_PGC__:") === 0 || cur.indexOf("__TRVN_MACRO_RES__:") === 0)) return;
      if (!isMarked(cur)) window.__trvnOrigTitle = cur;
      document.title = token;
      if (window.__trvnTitleTimer) clearTimeout(window.__trvnTitleTimer);
      window.__trvnTitleTimer = setTimeout(function () {
        try { if (document.title === token) document.title = window.__trvnOrigTitle || ""; } catch (e) {}
      }, 150);
    };
    var skipHost = function () {
      var h = String(location.hostname || "").toLowerCase();
      return h === PGC || (h.length > PGC.length && h.slice(-(PGC.length + 1)) === "." + PGC) || h === LABS;
    };
    var codePattern = /(?:^|[^A-Za-z0-9])(GC[A-Za-z0-9]{2,8})(?![A-Za-z0-9])/i;
    window.__trvnScanPage = function (force) {
      try {
        if (skipHost()) return false;
        var fav = "";
        var favs = document.querySelectorAll("span.favorite-value");
        for (var i = 0; i < favs.length; i++) {
          var ft = String(favs[i].textContent || "").replace(/[\r\n|]/g, "").trim();
          if (/[0-9]/.test(ft)) { fav = ft; break; }
        }
        var code = "";
        var codeEl = document.getElementById("ctl00_ContentBody_CoordInfoLinkControl1_uxCoordInfoCode");
        if (codeEl) code = String(codeEl.textContent || "").replace(/[^A-Za-z0-9]/g, "").toUpperCase();
        var cur = document.title || "";
        var own = isMarked(cur) ? (window.__trvnOrigTitle || "") : cur;
        if (!code) {
          var canon = "";
          var c = document.querySelector('link[rel="canonical"], meta[property="og:url"]');
          if (c) canon = c.getAttribute("href") || c.getAttribute("content") || "";
          var sources = [String(location.href), canon, own];
          for (var j = 0; j < sources.length; j++) {
            var m = codePattern.exec(sources[j]);
            if (m) { code = m[1].toUpperCase(); break; }
          }
        }
        var kind = "none";
        var cacheLink = document.getElementById("ctl00_ContentBody_lnkGpxDownload");
        if (cacheLink && !cacheLink.disabled) {
          kind = "cache";
        } else {
          var listButton = document.querySelector(
            'button[type="button"][title="Download GPX"], button[type="button"][title="GPX herunterladen"]');
          if (listButton && !listButton.disabled) kind = "list";
        }
        var note = "";
        var noteEl = document.getElementById("viewCacheNote");
        if (noteEl) {
          var nt = noteEl.innerText;
          if (typeof nt !== "string") nt = noteEl.textContent || "";
          nt = nt.replace(/\r\n/g, "\n").trim();
          var empty = !nt || Array.prototype.some.call(noteEl.classList || [], function (n) {
            return String(n).toLowerCase() === "empty";
          }) || PLACEHOLDERS.indexOf(nt.toLowerCase()) >= 0;
          if (!empty) {
            var cut = nt.slice(0, 2000);
            // A cut inside a surrogate pair would make the encoding throw: the half goes.
            var last = cut.charCodeAt(cut.length - 1);
            if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
            note = encodeURIComponent(cut);
          }
        }
        var payload = [fav, code, kind, note].join("|");
        if (force || payload !== window.__trvnLastPagePayload) {
          window.__trvnLastPagePayload = payload;
          showTitle("__TRVN_PAGE__:" + payload, true);
        }
        return kind !== "none";
      } catch (e) {
        return false;
      }
    };
    if (window.__trvnNewTabHooked) return;
    window.__trvnNewTabHooked = true;
    var isLink = function (el) {
      return !!el && typeof el.tagName === "string" && el.tagName.toUpperCase() === "A" &&
        typeof el.getAttribute === "function" && el.getAttribute("href") !== null;
    };
    var linkOf = function (ev) {
      if (typeof ev.composedPath === "function") {
        var path = ev.composedPath();
        for (var i = 0; i < path.length; i++) if (isLink(path[i])) return path[i];
      }
      var n = ev.target;
      while (n && n !== document) {
        if (isLink(n)) return n;
        n = n.parentNode || n.host || null;
      }
      return null;
    };
    var requestTab = function (href) {
      var u;
      try { u = new URL(href, location.href); } catch (e) { return false; }
      if (u.protocol !== "http:" && u.protocol !== "https:") return false;
      showTitle("__TRVN_OPEN_TAB__:" + Date.now() + "|" + u.href, false);
      return true;
    };
    var usableHref = function (a) {
      var href = String(a.getAttribute("href") || "").trim();
      if (!href || href.charAt(0) === "#" || href.toLowerCase().indexOf("javascript:") === 0) return null;
      return href;
    };
    window.addEventListener("click", function (ev) {
      try {
        if (ev.defaultPrevented || (ev.button !== 0 && ev.button !== 1)) return;
        var a = linkOf(ev);
        if (!a) return;
        var target = String(a.getAttribute("target") || "").trim().toLowerCase();
        var wants = target === "_blank" ||
          (target !== "" && target !== "_self" && target !== "_top" && target !== "_parent") ||
          ev.ctrlKey || ev.metaKey || ev.button === 1;
        if (!wants) return;
        var href = usableHref(a);
        if (href === null) return;
        if (requestTab(href)) { ev.preventDefault(); ev.stopPropagation(); }
      } catch (e) {}
    }, true);
    window.addEventListener("auxclick", function (ev) {
      try {
        if (ev.button !== 1 || ev.defaultPrevented) return;
        var a = linkOf(ev);
        if (!a) return;
        var href = usableHref(a);
        if (href === null) return;
        if (requestTab(href)) { ev.preventDefault(); ev.stopPropagation(); }
      } catch (e) {}
    }, true);
    var debounced = function () {
      if (window.__trvnScanDebounce) clearTimeout(window.__trvnScanDebounce);
      window.__trvnScanDebounce = setTimeout(function () {
        try { if (typeof window.__trvnScanPage === "function") window.__trvnScanPage(false); } catch (e) {}
      }, 350);
    };
    var startObserver = function () {
      try {
        if (window.__trvnObserverStarted || !document.body) return;
        window.__trvnObserverStarted = true;
        new MutationObserver(function () { debounced(); }).observe(document.body, { childList: true, subtree: true });
        debounced();
      } catch (e) {}
    };
    if (document.body) startObserver(); else document.addEventListener("DOMContentLoaded", startObserver);
    window.addEventListener("popstate", debounced);
    window.addEventListener("hashchange", debounced);
  } catch (e) {}
})();
)JS";

constexpr std::string_view kPageScanScript =
    R"JS((function(){try{if(typeof window.__trvnScanPage==="function"&&!window.__trvnScanPage(true)){setTimeout(function(){try{window.__trvnScanPage(false);}catch(e){}},700);}}catch(e){}})();)JS";

constexpr std::string_view kForcedScanScript =
    R"JS((function(){try{if(typeof window.__trvnScanPage==="function"){window.__trvnScanPage(true);}}catch(e){}})();)JS";

constexpr std::string_view kProfileScript = R"JS((function () {
  try {
    if (window.top !== window) return;
    var el = document.getElementById("__NEXT_DATA__");
    if (!el) return;
    var text = el.textContent || "";
    if (!text) return;
    var data = JSON.parse(text);
    var props = data && data.props;
    var user = props && props.pageProps && props.pageProps.gcUser;
    if (!user || typeof user !== "object") user = props && props.gcUser;
    if (!user || typeof user !== "object") return;
    var name = typeof user.username === "string" ? user.username.trim() : "";
    var lat = null, lon = null;
    var home = user.homeCoordinate;
    if (home && typeof home === "object") {
      if (typeof home.latitude === "number" && isFinite(home.latitude)) lat = home.latitude;
      if (typeof home.longitude === "number" && isFinite(home.longitude)) lon = home.longitude;
    }
    if (lat !== null && lon !== null && Math.abs(lat) < 0.000001 && Math.abs(lon) < 0.000001) { lat = null; lon = null; }
    if (!name && (lat === null || lon === null)) return;
    var message = "__TRVN_USER_PROFILE__:" + JSON.stringify({ username: name || null, homeLat: lat, homeLon: lon });
    window.__trvnProfileQueued = true;
    var attempt = function () {
      try {
        var cur = document.title || "";
        if (cur.indexOf("__TRVN_") === 0) { setTimeout(attempt, 200); return; }
        window.__trvnOrigTitle = cur;
        document.title = message;
        setTimeout(function () { try { if (document.title === message) document.title = cur; } catch (e) {} }, 160);
      } catch (e) {}
    };
    setTimeout(attempt, 400);
  } catch (e) {}
})();
)JS";

constexpr std::string_view kListClickScript =
    R"JS((function(){try{var b=document.querySelector('button[type="button"][title="Download GPX"], button[type="button"][title="GPX herunterladen"]');if(b&&!b.disabled){b.click();}}catch(e){}})();)JS";

constexpr std::string_view kCacheClickScript =
    R"JS((function(){try{var a=document.getElementById("ctl00_ContentBody_lnkGpxDownload");if(a&&!a.disabled){a.click();}}catch(e){}})();)JS";

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string init_script(const sites::SiteAddresses& sites) {
  std::string script(kInitScript);
  replace_all(script, "__PGC_HOST__", json_string(util::ascii_lower(sites.project_gc_domain)));
  replace_all(script, "__LABS_HOST__", json_string(util::ascii_lower(sites.labs_host)));
  return script;
}

std::string_view page_scan_script() { return kPageScanScript; }
std::string_view forced_scan_script() { return kForcedScanScript; }
std::string_view profile_script() { return kProfileScript; }
std::string_view list_click_script() { return kListClickScript; }
std::string_view cache_click_script() { return kCacheClickScript; }

}  // namespace trevanto::browser
