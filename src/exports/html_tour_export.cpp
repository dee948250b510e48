#include "exports/html_tour_export.h"

#include "exports/export_text.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

struct TourLabels {
  std::string_view lang;
  std::string_view heading;
  std::string_view waypoints;
  std::string_view created;
  std::string_view print;
  std::string_view gc_code;
  std::string_view type;
  std::string_view size;
  std::string_view coordinates_ddm;
  std::string_view archived;
  std::string_view found;
  std::string_view active;
  std::string_view disabled;
  std::string_view found_date;
  std::string_view coordinates;
  std::string_view corrected;
  std::string_view personal_note;
  std::string_view user_data;
  std::string_view hint;
  std::string_view comment;
};

constexpr TourLabels kGerman{"de",
                             "Tourliste — ",
                             "Unterwegpunkte",
                             "Erstellt mit Trevanto",
                             "Drucken / PDF",
                             "GC-Code",
                             "Typ",
                             "Größe",
                             "Koordinaten (DDM)",
                             "Archiviert",
                             "Gefunden",
                             "Aktiv",
                             "Deaktiviert",
                             "Funddatum",
                             "Koordinaten",
                             "Korrigiert",
                             "Persönliche Notiz",
                             "Benutzerdaten",
                             "Hinweis",
                             "Notiz"};
constexpr TourLabels kEnglish{"en",
                              "Tour List — ",
                              "Child Waypoints",
                              "Created with Trevanto",
                              "Print / PDF",
                              "GC Code",
                              "Type",
                              "Size",
                              "Coordinates (DDM)",
                              "Archived",
                              "Found",
                              "Active",
                              "Disabled",
                              "Found Date",
                              "Coordinates",
                              "Corrected",
                              "Personal Note",
                              "User Data",
                              "Hint",
                              "Comment"};

constexpr std::string_view kStyle =
    "<style>\n"
    "  * { box-sizing: border-box; }\n"
    "  body { margin: 0; padding: 24px; font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", "
    "Roboto, "
    "sans-serif; color: #1e293b; background: #f8fafc; font-size: 13px; line-height: 1.45; }\n"
    "  .wrap { max-width: 1120px; margin: 0 auto; }\n"
    "  header { display: flex; justify-content: space-between; align-items: flex-start; gap: 16px; "
    "margin-bottom: 18px; padding-bottom: 12px; border-bottom: 2px solid #cbd5e1; }\n"
    "  h1 { margin: 0 0 4px 0; font-size: 22px; color: #0f172a; }\n"
    "  .sub { color: #475569; font-size: 13px; }\n"
    "  .print-btn { padding: 8px 14px; border: 1px solid #0f766e; background: #0d9488; color: #fff; "
    "border-radius: 6px; font-size: 13px; font-weight: 600; cursor: pointer; }\n"
    "  .print-btn:hover { background: #0f766e; }\n"
    "  table.overview { width: 100%; border-collapse: collapse; background: #fff; border: 1px solid #cbd5e1; "
    "border-radius: 6px; overflow: hidden; margin-bottom: 24px; font-size: 12px; }\n"
    "  table.overview th { text-align: left; background: #e2e8f0; padding: 7px 8px; font-weight: 600; color: "
    "#334155; border-bottom: 1px solid #cbd5e1; }\n"
    "  table.overview td { padding: 6px 8px; border-bottom: 1px solid #e2e8f0; vertical-align: top; }\n"
    "  .mono { font-family: ui-monospace, SFMono-Regular, Consolas, monospace; font-size: 11.5px; }\n"
    "  .badge { display: inline-block; padding: 1px 7px; border-radius: 999px; font-size: 11px; font-weight: "
    "600; color: #fff; }\n"
    "  .card { background: #fff; border: 1px solid #cbd5e1; border-radius: 8px; padding: 14px 16px; "
    "margin-bottom: 14px; break-inside: avoid; page-break-inside: avoid; }\n"
    "  .card-head { display: flex; flex-wrap: wrap; align-items: baseline; justify-content: space-between; "
    "gap: "
    "8px; margin-bottom: 8px; border-bottom: 1px solid #e2e8f0; padding-bottom: 6px; }\n"
    "  .card-title { font-size: 15px; font-weight: 700; color: #0f172a; }\n"
    "  .card-title a { color: #0f766e; text-decoration: none; }\n"
    "  .card-title a:hover { text-decoration: underline; }\n"
    "  .meta-row { display: flex; flex-wrap: wrap; gap: 14px; font-size: 12px; color: #334155; "
    "margin-bottom: "
    "8px; }\n"
    "  .coords-bar { background: #f1f5f9; padding: 6px 10px; border-radius: 5px; margin-bottom: 8px; }\n"
    "  .hint-box { background: #fefce8; border-left: 3px solid #eab308; padding: 6px 10px; margin-bottom: "
    "8px; "
    "font-size: 12px; }\n"
    "  .ud-box { background: #f0fdf4; border-left: 3px solid #10b981; padding: 6px 10px; margin-bottom: 8px; "
    "font-size: 12px; }\n"
    "  .desc-text { color: #475569; font-size: 12px; margin-bottom: 8px; }\n"
    "  table.wps { width: 100%; border-collapse: collapse; font-size: 11.5px; margin-top: 6px; }\n"
    "  table.wps th, table.wps td { text-align: left; padding: 4px 6px; border: 1px solid #e2e8f0; }\n"
    "  table.wps th { background: #f8fafc; color: #475569; }\n"
    "  @media print {\n"
    "    body { background: #fff; padding: 8mm; font-size: 11px; }\n"
    "    .print-btn { display: none; }\n"
    "  }\n"
    "</style>\n";

void esc(std::string& out, std::string_view text) { append_xml_escaped(out, text); }

std::string_view status_text(const db::CacheRecord& c, const TourLabels& l) {
  switch (cache_status(c)) {
    case CacheStatus::Archived:
      return l.archived;
    case CacheStatus::Found:
      return l.found;
    case CacheStatus::Active:
      return l.active;
    case CacheStatus::Disabled:
      break;
  }
  return l.disabled;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const auto hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

void append_badge(std::string& out, const db::CacheRecord& c) {
  out.append("<span class=\"badge\" style=\"background:");
  out.append(cache_type_color(c.cache_type));
  out.append("\">");
  esc(out, c.cache_type);
  out.append("</span>");
}

void append_overview_row(std::string& out, const db::CacheRecord& c, const TourLabels& l) {
  out.append("      <tr><td class=\"mono\"><a href=\"#");
  esc(out, c.gc_code);
  out.append("\">");
  esc(out, c.gc_code);
  out.append("</a></td><td>");
  esc(out, c.name);
  out.append("</td><td>");
  append_badge(out, c);
  out.append("</td><td class=\"mono\">");
  out.append(format_rating(c.difficulty));
  out.push_back('/');
  out.append(format_rating(c.terrain));
  out.append("</td><td>");
  esc(out, c.container);
  out.append("</td><td class=\"mono\">");
  esc(out, format_ddm(c.lat, c.lon));
  out.append("</td><td class=\"mono\">");
  out.append(c.favorite_points ? std::to_string(*c.favorite_points) : "\xE2\x80\x93");
  out.append("</td><td>");
  out.append(status_text(c, l));
  out.append("</td></tr>\n");
}

void append_card(std::string& out, const db::FullCacheRecord& full, const TourLabels& l) {
  const db::CacheRecord& c = full.cache;
  out.append("  <article class=\"card\" id=\"");
  esc(out, c.gc_code);
  out.append("\">\n");

  out.append("    <div class=\"card-head\"><div class=\"card-title\"><a href=\"");
  esc(out, web_listing_url(c));
  out.append("\" target=\"_blank\" rel=\"noopener\">");
  esc(out, c.gc_code);
  out.append("</a> — ");
  esc(out, c.name);
  out.append("</div>");
  append_badge(out, c);
  out.append("</div>\n");

  out.append("    <div class=\"meta-row\"><span><b>D/T:</b> ");
  out.append(format_rating(c.difficulty));
  out.append(" / ");
  out.append(format_rating(c.terrain));
  out.append("</span><span><b>");
  out.append(l.size);
  out.append(":</b> ");
  esc(out, c.container);
  out.append("</span><span><b>Status:</b> ");
  out.append(status_text(c, l));
  out.append("</span>");
  if (c.favorite_points) {
    out.append("<span><b>Fav:</b> ");
    out.append(std::to_string(*c.favorite_points));
    out.append("</span>");
  }
  if (c.owner && !c.owner->empty()) {
    out.append("<span><b>Owner:</b> ");
    esc(out, *c.owner);
    out.append("</span>");
  }
  if (c.found_date && !c.found_date->empty()) {
    out.append("<span><b>");
    out.append(l.found_date);
    out.append(":</b> ");
    esc(out, *c.found_date);
    out.append("</span>");
  }
  out.append("</div>\n");

  out.append("    <div class=\"coords-bar mono\"><b>");
  out.append(l.coordinates);
  out.append(":</b> ");
  esc(out, format_ddm(c.lat, c.lon));
  out.append(" &nbsp;(");
  append_fixed(out, c.lat, 6);
  out.append(", ");
  append_fixed(out, c.lon, 6);
  out.push_back(')');
  if (c.has_corrected_coords) {
    out.append(" &nbsp;<strong>[");
    out.append(l.corrected);
    out.append("]</strong>");
    if (c.orig_lat && c.orig_lon) {
      out.append(" — Original: ");
      esc(out, format_ddm(*c.orig_lat, *c.orig_lon));
    }
  }
  out.append("</div>\n");

  if (auto note = trimmed_text(c.personal_note)) {
    std::string text = escape_xml_text(*note);
    replace_all(text, "\n", "<br/>");
    out.append("    <div class=\"ud-box\"><b>");
    out.append(l.personal_note);
    out.append(":</b> ");
    out.append(text);
    out.append("</div>\n");
  }

  const std::optional<std::string>* user_data[] = {&c.user_data_1, &c.user_data_2, &c.user_data_3,
                                                   &c.user_data_4};
  bool box_open = false;
  for (int n = 0; n < 4; ++n) {
    auto text = trimmed_text(*user_data[n]);
    if (!text) continue;
    out.append(box_open ? " &nbsp;|&nbsp; " : "    <div class=\"ud-box\">");
    box_open = true;
    out.append("<b>");
    out.append(l.user_data);
    out.push_back(' ');
    out.push_back(static_cast<char>('1' + n));
    out.append(":</b> ");
    esc(out, *text);
  }
  if (box_open) out.append("</div>\n");

  if (auto hint = trimmed_text(c.encoded_hints)) {
    out.append("    <div class=\"hint-box\"><b>");
    out.append(l.hint);
    out.append(":</b> ");
    esc(out, *hint);
    out.append("</div>\n");
  }

  if (c.short_description) {
    const std::string description = clean_tour_description(*c.short_description);
    if (!description.empty()) {
      out.append("    <div class=\"desc-text\">");
      out.append(description);
      out.append("</div>\n");
    }
  }

  if (!full.waypoints.empty()) {
    out.append("    <table class=\"wps\"><thead><tr><th>Code</th><th>Name</th><th>");
    out.append(l.type);
    out.append("</th><th>");
    out.append(l.coordinates);
    out.append("</th><th>");
    out.append(l.comment);
    out.append("</th></tr></thead><tbody>\n");
    for (const auto& w : full.waypoints) {
      out.append("      <tr><td class=\"mono\">");
      esc(out, w.code);
      out.append("</td><td>");
      esc(out, w.name);
      out.append("</td><td>");
      esc(out, w.waypoint_type);
      out.append("</td><td class=\"mono\">");
      esc(out, format_ddm(w.lat, w.lon));
      out.append("</td><td>");
      if (w.comment) esc(out, *w.comment);
      out.append("</td></tr>\n");
    }
    out.append("    </tbody></table>\n");
  }
  out.append("  </article>\n");
}

}  // namespace

std::string clean_tour_description(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char ch = html[i];
    if (ch == '<') {
      text.push_back(' ');
      const auto close = html.find('>', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (ch != '>') {
      text.push_back(ch);
    }
  }
  replace_all(text, "&nbsp;", " ");
  replace_all(text, "&amp;", "&");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&#39;", "'");
  replace_all(text, "&apos;", "'");
  return escape_xml_text(util::collapse_unicode_space(text));
}

std::string build_html_tour(const std::vector<db::FullCacheRecord>& caches, std::string_view title,
                            bool english) {
  const TourLabels& l = english ? kEnglish : kGerman;
  std::size_t waypoint_total = 0;
  for (const auto& full : caches) waypoint_total += full.waypoints.size();
  const std::string heading = escape_xml_text(std::string(l.heading) + std::string(title));

  std::string out;
  out.reserve(4096 + 2048 * caches.size());
  out.append("<!doctype html>\n<html lang=\"");
  out.append(l.lang);
  out.append("\">\n<head>\n<meta charset=\"utf-8\" />\n");
  out.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n");
  out.append("<title>");
  out.append(heading);
  out.append("</title>\n");
  out.append(kStyle);
  out.append("</head>\n<body>\n<div class=\"wrap\">\n  <header>\n    <div>\n      <h1>");
  out.append(heading);
  out.append("</h1>\n      <div class=\"sub\">");
  out.append(std::to_string(caches.size()));
  out.append(" Caches · ");
  out.append(std::to_string(waypoint_total));
  out.push_back(' ');
  out.append(l.waypoints);
  out.append(" · ");
  out.append(l.created);
  out.append("</div>\n    </div>\n    <button class=\"print-btn\" onclick=\"window.print()\">");
  out.append(l.print);
  out.append("</button>\n  </header>\n");

  out.append("  <table class=\"overview\">\n    <thead><tr>");
  for (std::string_view label : {l.gc_code, std::string_view("Name"), l.type, std::string_view("D/T"), l.size,
                                 l.coordinates_ddm, std::string_view("Fav"), std::string_view("Status")}) {
    out.append("<th>");
    out.append(label);
    out.append("</th>");
  }
  out.append("</tr></thead>\n    <tbody>\n");
  for (const auto& full : caches) append_overview_row(out, full.cache, l);
  out.append("    </tbody>\n  </table>\n");
  for (const auto& full : caches) append_card(out, full, l);
  out.append("</div>\n</body>\n</html>\n");
  return out;
}

ExportResult write_html_tour(app::AppHandle& app, const fs::path& target,
                             const std::vector<std::string>& gc_codes, std::string_view title,
                             std::string_view lang) {
  ExportRun run(app, gc_codes, "HTML", kWithoutLongTexts);
  const fs::path path = add_default_extension(target, "html");
  run.report_writing();
  const auto& caches = run.caches();
  std::uint64_t waypoints = 0;
  for (const auto& full : caches) waypoints += full.waypoints.size();
  write_export_file(path, build_html_tour(caches, title, is_english_language(lang)), "HTML-Tourliste");
  return {.path = path, .caches_exported = caches.size(), .waypoints_exported = waypoints};
}

void register_html_tour_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_html_tour_file", [](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, "html");
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    const std::string title = app::arg_text(call, "title");
    const std::string lang = app::arg_text(call, "lang");
    return app::RawJson{serialize_export_result(write_html_tour(*call.app, path, gc_codes, title, lang))};
  });
}

}  // namespace trevanto::exports
