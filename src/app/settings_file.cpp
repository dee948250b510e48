/*
 * Turns the text of the settings file into a PersistedConfig and back, and saves it so that
 * several processes can share one file. Reading goes through the UTF-8 check, the strict parser
 * and read_struct, and one refusal drops the whole result. Writing builds ordered JSON from the
 * record, renders it and replaces the file under SettingsFileLock. The shared state is
 * record.persisted_base, the values last known from the file: a save compares against it to tell
 * its own changes from foreign ones. remember_persisted_settings has to set it after the first
 * read, as a save without a base overwrites the file unmerged.
 */
#include "app/settings_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>

#include "app/record_reader.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/utf8_text.h"

namespace trevanto::app {

using util::JsonNode;
using namespace record;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Reading

std::optional<WindowState> read_window_state(const JsonNode& node, std::string& error) {
  WindowState state;
  const Field fields[] = {
      {"x", true, integer_field(state.x, "i32")},
      {"y", true, integer_field(state.y, "i32")},
      {"width", true, integer_field(state.width, "u32")},
      {"height", true, integer_field(state.height, "u32")},
      {"maximized", true, flag_field(state.maximized)},
      {"fullscreen", false, flag_field(state.fullscreen)},
  };
  if (!read_struct(node, "struct WindowState", fields, error)) return std::nullopt;
  return state;
}

FieldReader window_state_field(std::optional<WindowState>& out) {
  return [&out](const JsonNode& node, std::string& error) {
    // null means no window state and is what window_state_json writes for it. Otherwise out is
    // assigned only after a complete read, so a refusal leaves it alone.
    if (node.is_null()) {
      out.reset();
      return true;
    }
    auto state = read_window_state(node, error);
    if (!state) return false;
    out = *state;
    return true;
  };
}

FieldReader saved_filters_field(std::vector<SavedFilter>& out) {
  return [&out](const JsonNode& node, std::string& error) {
    if (node.kind != JsonNode::Kind::Array) return type_error(node, "a sequence", error);
    // The presets collect in a separate list, since one bad preset refuses the field and must not
    // leave out half filled.
    std::vector<SavedFilter> list;
    list.reserve(node.items.size());
    for (const auto& item : node.items) {
      auto filter = read_saved_filter(item, &error);
      if (!filter) return false;
      list.push_back(std::move(*filter));
    }
    out = std::move(list);
    return true;
  };
}

// ---------------------------------------------------------------------------------------------------------
// Writing

void append_escaped(std::string& out, std::string_view raw) {
  std::string text = util::sanitize_utf8(raw);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        else
          out.push_back(c);
    }
  }
  out.push_back('"');
}

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// Recursive writer that expects the caller to have indented the first line: only the lines inside
// a container and its closing bracket get their blanks here. An object {"a": [1]} at level 0 puts
// "a" after two blanks, 1 after four and the closing square bracket after two again.
void append_pretty(std::string& out, const OrderedJson& value, int level) {
  switch (value.type()) {
    case OrderedJson::value_t::null:
      out += "null";
      return;
    case OrderedJson::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case OrderedJson::value_t::number_integer:
      out += fmt::format("{}", value.get<std::int64_t>());
      return;
    case OrderedJson::value_t::number_unsigned:
      out += fmt::format("{}", value.get<std::uint64_t>());
      return;
    case OrderedJson::value_t::number_float:
      out += format_double(value.get<double>());
      return;
    case OrderedJson::value_t::string:
      append_escaped(out, value.get_ref<const std::string&>());
      return;
    case OrderedJson::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ",\n";
        first = false;
        append_indent(out, level + 1);
        append_pretty(out, item, level + 1);
      }
      out += "\n";
      append_indent(out, level);
      out += "]";
      return;
    }
    case OrderedJson::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ",\n";
        first = false;
        append_indent(out, level + 1);
        append_escaped(out, key);
        out += ": ";
        append_pretty(out, item, level + 1);
      }
      out += "\n";
      append_indent(out, level);
      out += "}";
      return;
    }
    default:
      out += "null";
      return;
  }
}

// A filter value (objects sorted by key) in the ordered form, keeping that order and every number's kind.
OrderedJson to_ordered(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array: {
      OrderedJson out = OrderedJson::array();
      for (const auto& item : value) out.push_back(to_ordered(item));
      return out;
    }
    case Json::value_t::object: {
      OrderedJson out = OrderedJson::object();
      // The source yields its keys sorted and the target keeps insertion order, so the sorted
      // order survives.
      for (const auto& [key, item] : value.items()) out[key] = to_ordered(item);
      return out;
    }
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    // Kept apart from the signed case because a value above 9223372036854775807 would not fit
    // std::int64_t.
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>();
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string:
      return value.get<std::string>();
    default:
      return nullptr;
  }
}

OrderedJson optional_number(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

OrderedJson optional_text(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

OrderedJson window_state_json(const std::optional<WindowState>& state) {
  if (!state) return nullptr;
  OrderedJson out = OrderedJson::object();
  out["x"] = state->x;
  out["y"] = state->y;
  out["width"] = state->width;
  out["height"] = state->height;
  out["maximized"] = state->maximized;
  out["fullscreen"] = state->fullscreen;
  return out;
}

}  // namespace

std::optional<SavedFilter> read_saved_filter(const JsonNode& node, std::string* error) {
  SavedFilter filter;
  std::string message;
  const Field fields[] = {
      {"id", true, text_field(filter.id)},
      {"name", true, text_field(filter.name)},
      {"filter", true,
       [&filter](const JsonNode& value, std::string&) {
         // Takes whatever JSON value stands there, so this reader reports no refusal of its own.
         filter.filter = util::to_json(value);
         return true;
       }},
  };
  if (!read_struct(node, "struct SavedFilter", fields, message)) {
    if (error) *error = std::move(message);
    return std::nullopt;
  }
  return filter;
}

std::optional<PersistedConfig> read_persisted_config(std::string_view text, std::string* error) {
  std::string message;
  auto refuse = [&]() -> std::optional<PersistedConfig> {
    if (error) *error = message;
    return std::nullopt;
  };
  if (!util::is_valid_utf8(text)) {
    message = "not UTF-8";
    return refuse();
  }
  auto root = util::parse_strict_json(text, &message);
  if (!root) return refuse();

  // Fields absent from the file keep the defaults of PersistedConfig. Home coordinates are not
  // checked as a pair here: a latitude without a longitude is accepted, and
  // app_settings_from_config then shows both as null.
  PersistedConfig config;
  const Field fields[] = {
      {"active_db", false, optional_text_field(config.active_db)},
      {"recent_dbs", false, text_list_field(config.recent_dbs)},
      {"language", false, text_field(config.language)},
      {"theme", false, text_field(config.theme)},
      {"check_for_updates", false, flag_field(config.check_for_updates)},
      {"listing_browser", false, text_field(config.listing_browser)},
      {"lab_cache_finds", false, integer_field(config.lab_cache_finds, "u32")},
      {"cacher_name", false, optional_text_field(config.cacher_name)},
      {"home_lat", false, optional_number_field(config.home_lat)},
      {"home_lon", false, optional_number_field(config.home_lon)},
      {"gc_profile_sync_dismissed_name", false, flag_field(config.gc_profile_sync_dismissed_name)},
      {"gc_profile_sync_dismissed_home", false, flag_field(config.gc_profile_sync_dismissed_home)},
      {"scrape_favorite_points", false, flag_field(config.scrape_favorite_points)},
      {"scrape_personal_note", false, flag_field(config.scrape_personal_note)},
      {"window_state", false, window_state_field(config.window_state)},
      {"saved_filters", false, saved_filters_field(config.saved_filters)},
  };
  if (!read_struct(*root, "struct PersistedConfig", fields, message)) return refuse();
  return config;
}

std::string format_double(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Without a format argument to_chars gives the shortest text that reads back to the same double,
  // in fixed or exponent form, whichever is shorter: 52.5 stays "52.5", while 100000 becomes
  // "1e+05" and leaves here as "1e5".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "null";
  std::string text(buffer, end);
  auto e = text.find('e');
  if (e == std::string::npos) {
    // Keeps whole floats recognisable as floats: 5 is written "5.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // Exponent without '+' and leading zeros: 1e+21 -> 1e21, 1e-07 -> 1e-7.
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
  // Strips leading zeros but spares the last digit: "07" gives "7", "21" stays, and "00" would
  // still leave "0".
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

std::string pretty_json(const OrderedJson& value) {
  std::string out;
  append_pretty(out, value, 0);
  return out;
}

OrderedJson saved_filters_json(const std::vector<SavedFilter>& filters) {
  OrderedJson list = OrderedJson::array();
  for (const auto& filter : filters) {
    OrderedJson item = OrderedJson::object();
    item["id"] = filter.id;
    item["name"] = filter.name;
    item["filter"] = to_ordered(filter.filter);
    list.push_back(std::move(item));
  }
  return list;
}

OrderedJson persisted_config_json(const AppRecord& record) {
  const PersistedConfig& config = record.config;
  OrderedJson root = OrderedJson::object();
  // The path comes from record.active_db_path, not from config.active_db. Every key is written on
  // each call, with null for absent values; the merge in write_persisted_config depends on these
  // objects having the same keys, and a new setting needs the same name in read_persisted_config.
  root["active_db"] = optional_text(record.active_db_path);
  root["recent_dbs"] = config.recent_dbs;
  root["language"] = config.language;
  root["theme"] = config.theme;
  root["check_for_updates"] = config.check_for_updates;
  root["listing_browser"] = config.listing_browser;
  root["lab_cache_finds"] = config.lab_cache_finds;
  root["cacher_name"] = optional_text(config.cacher_name);
  root["home_lat"] = optional_number(config.home_lat);
  root["home_lon"] = optional_number(config.home_lon);
  root["gc_profile_sync_dismissed_name"] = config.gc_profile_sync_dismissed_name;
  root["gc_profile_sync_dismissed_home"] = config.gc_profile_sync_dismissed_home;
  root["scrape_favorite_points"] = config.scrape_favorite_points;
  root["scrape_personal_note"] = config.scrape_personal_note;
  root["window_state"] = window_state_json(config.window_state);
  root["saved_filters"] = saved_filters_json(config.saved_filters);
  return root;
}

// Renders the record alone, without the merge that write_persisted_config does against the file.
std::string persisted_config_text(const AppRecord& record) {
  return pretty_json(persisted_config_json(record));
}

namespace {

// The lock that two processes on one data folder take around reading and writing the settings file.
class SettingsFileLock {
 public:
  // The lock sits on a file of its own because a save renames a new file over the settings; a lock
  // on the old one would no longer bind a process that opens the new one.
  explicit SettingsFileLock(const fs::path& settings_path) {
    const fs::path lock_path = fs::path(settings_path.native() + ".lock");
    // O_CLOEXEC keeps a child program started meanwhile from inheriting the descriptor and with it
    // the lock. O_NOFOLLOW refuses a symbolic link under the lock's name.
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;  // unlockable folder: the write itself will report what is wrong
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~SettingsFileLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

 private:
  int fd_ = -1;
};

// The settings another process may have written since this one read or wrote them; nothing when the file
// is missing or not acceptable.
std::optional<OrderedJson> stored_settings(const fs::path& path) {
  std::string error;
  const int fd = util::open_regular_file(path, error);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto config = read_persisted_config(text);
  if (!config) return std::nullopt;
  AppRecord stored;
  // A scratch record sends the file's values through persisted_config_json, so both sides of the
  // merge have the same keys and value forms, defaults included. active_db has to be copied before
  // the config is moved away.
  stored.active_db_path = config->active_db;
  stored.config = std::move(*config);
  return persisted_config_json(stored);
}

}  // namespace

void remove_stale_settings_copies(const fs::path& settings_path) {
  // Under the writers' lock no other process is half-way through a save.
  const SettingsFileLock lock(settings_path);
  // For config.json this matches names beginning with "config.json.tmp-", which leaves out the
  // lock file beside it.
  const std::string prefix = settings_path.filename().native() + ".tmp-";
  std::error_code ec;
  fs::directory_iterator it(settings_path.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    // lstat looks at the entry itself, so a symbolic link fails the regular-file test below and
    // stays, as does a file of another user.
    struct stat st {};
    if (!path.filename().native().starts_with(prefix) || ::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
  }
}

void remember_persisted_settings(const AppRecord& record) {
  record.persisted_base = persisted_config_json(record);
}

std::optional<std::string> write_persisted_config(AppRecord& record) {
  if (record.settings_path.empty()) return std::string("kein Pfad für die Einstellungsdatei");
  // Held until the function returns, so nobody who takes the same lock can save between the read,
  // the merge and the replacement.
  const SettingsFileLock lock(record.settings_path);
  const OrderedJson ours = persisted_config_json(record);
  OrderedJson merged = ours;
  bool took_stored = false;
  if (record.persisted_base) {
    if (auto stored = stored_settings(record.settings_path)) {
      // Three-way merge by top-level key. With base "dark", ours "dark" and "light" in the file,
      // theme becomes "light"; with ours "system" it stays "system". A list such as saved_filters
      // counts as one value: a changed preset here keeps this process's entire list.
      for (auto& [key, value] : merged.items()) {
        // A key this process left alone keeps what the file holds now.
        if (value == (*record.persisted_base)[key] && stored->contains(key) && value != (*stored)[key]) {
          value = (*stored)[key];
          took_stored = true;
        }
      }
    }
  }
  const std::string text = pretty_json(merged);
  // A failed write returns before the config or the base is touched, so the next save still sees
  // the same differences.
  if (auto error = util::replace_file(record.settings_path, text)) return error;
  // Nothing taken over means the file now equals ours, which becomes the base. Otherwise the base
  // is rebuilt from the updated record and names this process's database even where the file names
  // another; the next save then again leaves a foreign active_db in place.
  if (took_stored) {
    // What another process stored becomes this one's: later answers and saves start from the file.
    if (auto config = read_persisted_config(text)) {
      config->active_db = std::move(record.config.active_db);
      record.config = std::move(*config);
    }
  }
  // The open database stays this process's own, whatever the file names.
  record.persisted_base = took_stored ? persisted_config_json(record) : ours;
  return std::nullopt;
}

// An empty optional means success, hence the negation.
bool save_persisted_config(AppRecord& record) { return !write_persisted_config(record); }

std::vector<SavedFilter> clone_saved_filters(const std::vector<SavedFilter>& filters) { return filters; }

}  // namespace trevanto::app
