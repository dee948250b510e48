#include "sites/pgc/pgc_scripts.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::sites::pgc {

namespace {

// Every script: top window only, a run id of its own, the helpers, then its steps; an exception in the
// synchronous part (or in a delayed step) becomes the script's failure title.
constexpr std::string_view kFrame = R"JS((function () {
  try {
    if (window.top !== window) return;
    var runId = (Number(window.__trvnPgcRunId) || 0) + 1;
    window.__trvnPgcRunId = runId;
    var isBuild = __IS_BUILD__;
__PARAMS__
__HELPERS__
__STEPS__
  } catch (e) {
    try {
      document.title = __IS_BUILD__ ? "__TRVN_PGC__:opened_build_gpx|err|" + Date.now()
        : "__TRVN_PGC__:error|" + String((e && e.message) || e) + "|" + Date.now();
    } catch (ignored) {}
  }
})();
)JS";

// "__GC_DOMAIN__" is replaced by a JSON string.
constexpr std::string_view kHelpers = R"JS(    var GC_DOMAIN = __GC_DOMAIN__;
    var alive = function (id) { return window.__trvnPgcRunId === id; };
    var failTitle = function (e) {
      try {
        document.title = isBuild ? "__TRVN_PGC__:opened_build_gpx|err|" + Date.now()
          : "__TRVN_PGC__:error|" + String((e && e.message) || e) + "|" + Date.now();
      } catch (ignored) {}
    };
    var later = function (id, ms, fn) {
      setTimeout(function () {
        if (!alive(id)) return;
        try { fn(); } catch (e) { failTitle(e); }
      }, ms);
    };
    var sendPgc = function (kind, detail) {
      var seq = (Number(window.__trvnPgcSeq) || 0) + 1;
      window.__trvnPgcSeq = seq;
      var msg = "__TRVN_PGC__:" + kind + (detail === undefined || detail === null ? "" : "|" + detail) + "|" + seq;
      var cur = document.title || "";
      if (cur.indexOf("__TRVN_") !== 0) window.__trvnOrigTitle = cur;
      if (window.__trvnTitleTimer) { clearTimeout(window.__trvnTitleTimer); window.__trvnTitleTimer = null; }
      if (window.__trvnPgcTitleTimer) { clearTimeout(window.__trvnPgcTitleTimer); window.__trvnPgcTitleTimer = null; }
      document.title = msg;
      window.__trvnPgcTitleTimer = setTimeout(function () {
        try { if (document.title === msg) document.title = window.__trvnOrigTitle || ""; } catch (ignored) {}
      }, 180);
    };
    var isVisible = function (el) {
      if (!el) return false;
      var style = window.getComputedStyle ? window.getComputedStyle(el) : null;
      if (style && (style.display === "none" || style.visibility === "hidden")) return false;
      return !!el.offsetParent || (el.getClientRects ? el.getClientRects().length > 0 : false);
    };
    var linkAddress = function (a) { return String(a.href || a.getAttribute("href") || ""); };
    var links = function () { return document.querySelectorAll("a[href]"); };
    var hasLoggedInIndicator = function () {
      if (document.getElementById("vgps-menu-new-list")) return true;
      var all = links();
      for (var i = 0; i < all.length; i++) {
        var h = linkAddress(all[i]).toLowerCase();
        if (h.indexOf("/user/logout") >= 0 || h.indexOf("/user/settings") >= 0 || h.indexOf("logout") >= 0 ||
            h.indexOf("signout") >= 0) return true;
      }
      return false;
    };
    var isClearlyLoggedOut = function () {
      if (hasLoggedInIndicator()) return false;
      var oauth = String(GC_DOMAIN).toLowerCase() + "/oauth";
      var all = links();
      for (var i = 0; i < all.length; i++) {
        if (!isVisible(all[i])) continue;
        var h = linkAddress(all[i]).toLowerCase();
        if (h.indexOf("/user/login") >= 0 || h.indexOf("/user/authenticate") >= 0 || h.indexOf("/home/login") >= 0 ||
            h.indexOf(oauth) >= 0) return true;
      }
      return false;
    };
    var whenPageFullyLoaded = function (id, settleMs, waitRequests, callback) {
      var first = Date.now();
      var loadedSince = null;
      var check = function () {
        var now = Date.now();
        var loaded = document.readyState === "complete" && !!document.body;
        if (loaded && waitRequests && now - first < 8000) {
          var jq = window.jQuery;
          if (jq && typeof jq.active === "number" && jq.active > 0) loaded = false;
        }
        if (!loaded) loadedSince = null;
        else if (loadedSince === null) loadedSince = now;
        if (loadedSince !== null && now - loadedSince >= settleMs) { callback(); return; }
        later(id, 150, check);
      };
      if (alive(id)) check();
    };
    var setFieldValue = function (el, value) {
      var proto = Object.getPrototypeOf(el);
      var desc = proto ? Object.getOwnPropertyDescriptor(proto, "value") : null;
      if (desc && desc.set) desc.set.call(el, value); else el.value = value;
      el.dispatchEvent(new Event("input", { bubbles: true }));
      el.dispatchEvent(new Event("change", { bubbles: true }));
    };
    var waitFor = function (id, test, timeoutMs, found, timedOut) {
      var start = Date.now();
      var tick = function () {
        var result = test();
        if (result) { found(result); return; }
        if (Date.now() - start >= timeoutMs) { timedOut(); return; }
        later(id, 150, tick);
      };
      if (alive(id)) tick();
    };
    var formFieldShown = function () {
      return isVisible(document.getElementById("vgps-create-gccodes")) ||
        isVisible(document.getElementById("vgps-add-gccodes"));
    };
)JS";

constexpr std::string_view kHomeSteps = R"JS(    whenPageFullyLoaded(runId, 500, true, function () {
      if (isClearlyLoggedOut()) { sendPgc("not_logged_in"); return; }
      waitFor(runId, function () {
        if (isClearlyLoggedOut()) return null;
        var all = links();
        for (var i = 0; i < all.length; i++) {
          var attr = String(all[i].getAttribute("href") || "");
          if (attr === "/User/VirtualGPS" || attr.indexOf("/User/VirtualGPS") >= 0 ||
              linkAddress(all[i]).indexOf("/User/VirtualGPS") >= 0) return all[i];
        }
        return null;
      }, 5000, function (link) {
        sendPgc("clicked_vgps");
        later(runId, 150, function () {
          var address = linkAddress(link);
          if (address.toLowerCase().indexOf("/user/virtualgps") >= 0) window.location.href = address;
          else link.click();
        });
      }, function () { sendPgc("not_logged_in"); });
    });
)JS";

constexpr std::string_view kCreateSteps = R"JS(    whenPageFullyLoaded(runId, 600, true, function () {
      if (isClearlyLoggedOut()) { sendPgc("not_logged_in"); return; }
      waitFor(runId, function () { return document.getElementById("vgps-menu-new-list"); }, 12000, function (menu) {
        sendPgc("creating_list");
        later(runId, 180, function () {
          var entry = function () { return document.getElementById("vgps-menu-new-list") || menu; };
          entry().click();
          var lastClick = Date.now();
          waitFor(runId, function () {
            var name = document.getElementById("vgps-create-name");
            var codes = document.getElementById("vgps-create-gccodes");
            var submit = document.getElementById("vgps-create-submit");
            if (name && codes && submit && isVisible(name) && isVisible(codes))
              return { name: name, codes: codes, submit: submit };
            if (Date.now() - lastClick >= 900) { entry().click(); lastClick = Date.now(); }
            return null;
          }, 15000, function (form) {
            setFieldValue(form.name, LIST_NAME);
            setFieldValue(form.codes, CODES_CSV);
            later(runId, 200, function () {
              sendPgc("submitted_create");
              later(runId, 150, function () { form.submit.click(); });
            });
          }, function () {
            sendPgc("error", "Formular für neue Virtual-GPS-Liste (#vgps-create-name / #vgps-create-gccodes) nicht gefunden.");
          });
        });
      }, function () {
        if (isClearlyLoggedOut() || !hasLoggedInIndicator()) sendPgc("not_logged_in");
        else sendPgc("error", "Link für neue Liste (#vgps-menu-new-list) nicht gefunden. Bitte prüfen, ob du bei Project-GC eingeloggt bist.");
      });
    });
)JS";

constexpr std::string_view kAddSteps = R"JS(    var addIcon = function () {
      return document.querySelector("span.vgps-footer-add i.bi.bi-plus-lg") || document.querySelector("i.bi.bi-plus-lg");
    };
    whenPageFullyLoaded(runId, 600, true, function () {
      waitFor(runId, function () {
        if (formFieldShown()) return null;
        var icon = addIcon();
        return icon && isVisible(icon) ? icon : null;
      }, 15000, function (icon) {
        var target = function () { return addIcon() || icon; };
        target().click();
        var lastClick = Date.now();
        waitFor(runId, function () {
          var codes = document.getElementById("vgps-add-gccodes");
          var submit = document.getElementById("vgps-add-submit");
          if (codes && isVisible(codes) && submit) return { codes: codes, submit: submit };
          if (Date.now() - lastClick >= 900) { target().click(); lastClick = Date.now(); }
          return null;
        }, 15000, function (form) {
          setFieldValue(form.codes, CODES_CSV);
          later(runId, 200, function () {
            sendPgc("submitted_add", String(CHUNK_IDX));
            later(runId, 150, function () { form.submit.click(); });
          });
        }, function () {
          sendPgc("error", "Eingabefeld zum Hinzufügen (#vgps-add-gccodes / #vgps-add-submit) nicht gefunden.");
        });
      }, function () { sendPgc("error", "Schaltfläche zum Hinzufügen (i.bi.bi-plus-lg) nicht gefunden."); });
    });
)JS";

constexpr std::string_view kBuildSteps = R"JS(    whenPageFullyLoaded(runId, 2000, true, function () {
      waitFor(runId, function () {
        if (formFieldShown()) return null;
        return document.getElementById("vgps-menu-build-gpx");
      }, 10000, function (control) {
        sendPgc("opened_build_gpx");
        later(runId, 150, function () { (document.getElementById("vgps-menu-build-gpx") || control).click(); });
      }, function () { sendPgc("opened_build_gpx", "not_found"); });
    });
)JS";

constexpr std::string_view kCancel =
    "(function () { try { window.__trvnPgcRunId = (Number(window.__trvnPgcRunId) || 0) + 1; } catch (e) {} "
    "})();";

// Replaces each placeholder in one pass, so that no filled-in value is read as a placeholder again.
std::string fill(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(text.size() + 256);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t best = std::string_view::npos;
    const std::pair<std::string_view, std::string>* chosen = nullptr;
    for (const auto& value : values) {
      std::size_t found = text.find(value.first, at);
      if (found < best) {
        best = found;
        chosen = &value;
      }
    }
    if (!chosen) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, best - at));
    out.append(chosen->second);
    at = best + chosen->first.size();
  }
  return out;
}

std::string script(const std::string& helpers, std::string_view steps, std::string params, bool build) {
  return fill(kFrame, {{"__IS_BUILD__", build ? "true" : "false"},
                       {"__PARAMS__", std::move(params)},
                       {"__HELPERS__", helpers},
                       {"__STEPS__", std::string(steps)}});
}

}  // namespace

std::string helper_block(std::string_view gc_domain) {
  return fill(kHelpers, {{"__GC_DOMAIN__", json_string(util::ascii_lower(gc_domain))}});
}

std::string build_pgc_home_script(const std::string& helpers) {
  return script(helpers, kHomeSteps, "", false);
}

std::string build_pgc_create_script(const std::string& helpers, const std::string& list_name,
                                    const std::string& codes_csv) {
  return script(helpers, kCreateSteps,
                fmt::format("    var LIST_NAME = {};\n    var CODES_CSV = {};", json_string(list_name),
                            json_string(codes_csv)),
                false);
}

std::string build_pgc_add_script(const std::string& helpers, std::size_t batch_index,
                                 const std::string& codes_csv) {
  return script(
      helpers, kAddSteps,
      fmt::format("    var CHUNK_IDX = {};\n    var CODES_CSV = {};", batch_index, json_string(codes_csv)),
      false);
}

std::string build_pgc_build_script(const std::string& helpers) {
  return script(helpers, kBuildSteps, "", true);
}

std::string_view pgc_cancel_script() { return kCancel; }

}  // namespace trevanto::sites::pgc
