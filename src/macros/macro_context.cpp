/*
 * Collects a macro's output within line and byte limits, and turns a finished run into ordered
 * JSON. Output and changed or deleted codes become string arrays, and a filter action is nested as
 * its own object.
 */
#include "macros/macro_context.h"

#include <fmt/format.h>

#include <algorithm>

#include "util/utf8_text.h"

namespace trevanto::macros {

void append_output_line(MacroContext& context, std::string_view line) {
  if (context.output_lines.size() < kOutputLineLimit) {
    std::size_t room = kOutputByteLimit - context.output_bytes;
    if (line.size() > room) {
      // Steps back while the first dropped byte is a UTF-8 continuation byte, so no character is
      // split: with room 4, "abc€" is cut to "abc".
      std::size_t cut = room;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line = line.substr(0, cut);
    }
    context.output_lines.push_back(util::sanitize_utf8(line));
    // The clamp keeps the count within the limit even if sanitizing lengthens the text; otherwise
    // the unsigned subtraction for room would wrap on the next call.
    context.output_bytes =
        std::min(kOutputByteLimit, context.output_bytes + context.output_lines.back().size());
    return;
  }
  // The flag lets the notice in once, as one entry beyond the line limit.
  if (context.output_truncated) return;
  context.output_truncated = true;
  context.output_lines.push_back(fmt::format("... (Ausgabe nach {} Zeilen gekürzt)", kOutputLineLimit));
}

namespace {

OrderedJson text_list(const std::vector<std::string>& texts) {
  OrderedJson out = OrderedJson::array();
  for (const std::string& text : texts) out.push_back(text);
  return out;
}

}  // namespace

OrderedJson filter_action_json(const MacroFilterAction& action) {
  OrderedJson out = OrderedJson::object();
  if (action.preset_id) out["presetId"] = *action.preset_id;
  // Going through text converts the filter into the ordered JSON type.
  if (action.custom_filter) out["customFilter"] = OrderedJson::parse(dump_json(*action.custom_filter));
  if (action.search_text) out["searchText"] = *action.search_text;
  out["clearFilter"] = action.clear_filter;
  if (action.filter_gc_codes) out["filterGcCodes"] = text_list(*action.filter_gc_codes);
  if (action.selection_codes) out["selectionCodes"] = text_list(*action.selection_codes);
  return out;
}

OrderedJson run_result_json(const MacroRunResult& result) {
  OrderedJson out = OrderedJson::object();
  out["success"] = result.success;
  out["dryRun"] = result.dry_run;
  out["output"] = text_list(result.output);
  // A missing error or line is written as null, whereas an unset filterAction is left out
  // entirely.
  out["error"] = result.error ? OrderedJson(*result.error) : OrderedJson();
  out["errorLine"] = result.error_line ? OrderedJson(*result.error_line) : OrderedJson();
  out["cachesUpdated"] = result.caches_updated;
  out["cachesDeleted"] = result.caches_deleted;
  out["durationMs"] = result.duration_ms;
  out["changedGcCodes"] = text_list(result.changed_gc_codes);
  out["deletedGcCodes"] = text_list(result.deleted_gc_codes);
  if (result.filter_action) out["filterAction"] = filter_action_json(*result.filter_action);
  return out;
}

}  // namespace trevanto::macros
