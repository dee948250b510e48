// The settings file "config.json": its strict reader, its byte-exact writer and the preset-list copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/config.h"
#include "util/strict_json.h"

namespace trevanto::app {

// The settings of the file's text, or nothing when any rule of the reader refuses it (all or nothing).
// `error`, when given, receives the reason.
std::optional<PersistedConfig> read_persisted_config(std::string_view text, std::string* error = nullptr);

// Reads one preset (an object, or an array of id, name, filter); nothing with `error` set on refusal.
std::optional<SavedFilter> read_saved_filter(const util::JsonNode& node, std::string* error);

// The text save_persisted_config writes for the record.
std::string persisted_config_text(const AppRecord& record);

// Rewrites the settings file from the record (the caller holds the AppState lock): a temporary file in the
// same folder, flushed and renamed over it. Under a lock on "config.json.lock" beside it the file is read
// again first, and the keys this process has not changed since it last read or wrote the file keep the
// values found there (another process may have saved them). The record then holds what the file holds
// (its own active database aside). Answers the reason of a failure; the record keeps its values then.
std::optional<std::string> write_persisted_config(AppRecord& record);

// write_persisted_config with the failure dropped: whether the file was written.
bool save_persisted_config(AppRecord& record);

// Removes the temporary copies ("config.json.tmp-*") that a save killed half-way left beside the file.
void remove_stale_settings_copies(const std::filesystem::path& settings_path);

// Notes the record's persisted values as the file's (after reading it at start).
void remember_persisted_settings(const AppRecord& record);

// A deep copy of a preset list.
std::vector<SavedFilter> clone_saved_filters(const std::vector<SavedFilter>& filters);

// The JSON text of a preset list in the page's form: [{"id", "name", "filter"}, ...] in list order.
OrderedJson saved_filters_json(const std::vector<SavedFilter>& filters);

// Pretty JSON text as the settings file uses it: two blanks per level, no final line break, floats keep a
// decimal point, control characters escaped, everything else as UTF-8.
std::string pretty_json(const OrderedJson& value);

// A number as the settings file writes it: shortest text that reads back to the same value.
std::string format_double(double value);

}  // namespace trevanto::app
