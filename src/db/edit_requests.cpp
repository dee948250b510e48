/*
 * Turns JSON nodes into the typed edit records by walking constant field tables. Each table row
 * names a key, says how it may be left out and holds the function that stores its value, so
 * read_record serves every record type. The small readers throw ReadError on the first mismatch,
 * and read_top turns that into a false result with a message. For a command call, read_arg checks
 * that the argument exists, has argument_node fetch it, runs the matching deserializer and hands a
 * failure to app::invalid_args.
 */
#include "db/edit_requests.h"

#include <fmt/format.h>

#include <limits>
#include <string_view>

#include "app/dispatcher.h"

namespace trevanto::db {

namespace {

using util::JsonNode;
using Kind = JsonNode::Kind;

// The first failure of a record; caught at the reader's boundary.
struct ReadError {
  // ReadError has no base class, so a handler for std::exception would not stop it; the readers
  // may throw it only below read_top.
  std::string message;
};

// Being [[noreturn]], it can end read_i64 without a return value after it, and the callers can go
// on as if the kind were proven.
[[noreturn]] void invalid_type(const JsonNode& node, std::string_view expected) {
  throw ReadError{fmt::format("invalid type: {}, expected {}", util::describe_node(node), expected)};
}

std::string read_text(const JsonNode& node) {
  if (node.kind != Kind::String) invalid_type(node, "a string");
  return node.text;
}

// Only null becomes nullopt; an empty string stays a present value, so the two remain
// distinguishable.
std::optional<std::string> read_opt_text(const JsonNode& node) {
  if (node.is_null()) return std::nullopt;
  return read_text(node);
}

bool read_bool(const JsonNode& node) {
  if (node.kind != Kind::Bool) invalid_type(node, "a boolean");
  return node.boolean;
}

// Asks for a number rather than one Kind and leaves the conversion to as_double. There is no range
// check, so a latitude of 95 passes here.
double read_f64(const JsonNode& node) {
  if (!node.is_number()) invalid_type(node, "f64");
  return node.as_double();
}

std::optional<double> read_opt_f64(const JsonNode& node) {
  if (node.is_null()) return std::nullopt;
  return read_f64(node);
}

// Whole numbers arrive as two kinds. A Uint is compared with the int64 maximum before the cast,
// which would otherwise change its value: 9223372036854775807 passes, 9223372036854775808 is an
// invalid value. Every kind other than Int and Uint is an invalid type.
std::int64_t read_i64(const JsonNode& node) {
  if (node.kind == Kind::Int) return node.int_value;
  if (node.kind == Kind::Uint) {
    if (node.uint_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw ReadError{fmt::format("invalid value: {}, expected i64", util::describe_node(node))};
    return static_cast<std::int64_t>(node.uint_value);
  }
  invalid_type(node, "i64");
}

std::optional<std::int64_t> read_opt_i64(const JsonNode& node) {
  if (node.is_null()) return std::nullopt;
  return read_i64(node);
}

// Null is refused rather than taken as an empty list, and one item that is not a string fails the
// whole list. Order and repeated entries are kept.
std::vector<std::string> read_text_list(const JsonNode& node) {
  if (node.kind != Kind::Array) invalid_type(node, "a sequence");
  std::vector<std::string> out;
  out.reserve(node.items.size());
  for (const JsonNode& item : node.items) out.push_back(read_text(item));
  return out;
}

// How a field may be left out: never, only in the object form (an optional value), or in both forms
// (a flag with a default).
enum class Presence { Required, Optional, Defaulted };

// One row of a field table. The reader is a plain function pointer, so the lambdas in the tables
// must not capture anything; that also lets the tables be constexpr.
template <typename T>
struct Field {
  const char* key;
  Presence presence;
  void (*read)(T&, const JsonNode&);
};

// Fills `out` from either form of a record; N is deduced from the table, so a new row is covered
// without further changes. On a throw `out` may be half filled, which is why read_top passes a
// local record.
template <typename T, std::size_t N>
void read_record(const JsonNode& node, const Field<T> (&fields)[N], std::string_view name, T& out) {
  if (node.kind == Kind::Object) {
    bool seen[N] = {};
    for (const auto& [key, value] : node.members) {
      // The search ends at N for an undeclared key. Its value is never read, so neither its type
      // nor a repetition of it matters.
      std::size_t i = 0;
      while (i < N && key != fields[i].key) ++i;
      if (i == N) continue;  // a key the record does not declare
      // Checked before the read, so a repeated key is reported as such even when its second value
      // has the wrong type.
      if (seen[i]) throw ReadError{fmt::format("duplicate field `{}`", key)};
      seen[i] = true;
      fields[i].read(out, value);
    }
    // Runs after all present values were read, so a wrong type is reported ahead of a missing
    // field; among several missing ones the first in table order is named. Optional and defaulted
    // fields that were left out keep the value `out` came with.
    for (std::size_t i = 0; i < N; ++i)
      if (!seen[i] && fields[i].presence == Presence::Required)
        throw ReadError{fmt::format("missing field `{}`", fields[i].key)};
    return;
  }
  if (node.kind == Kind::Array) {
    const std::size_t count = node.items.size();
    // Position decides here, and only defaulted fields may be cut off the end. A bulk request has
    // 18 fields: 16 elements pass, since the last two are defaulted flags, but 2 elements fail at
    // index 2, the optional userData1. An optional field must therefore be sent as null.
    for (std::size_t i = 0; i < N; ++i) {
      if (i < count) {
        fields[i].read(out, node.items[i]);
      } else if (fields[i].presence != Presence::Defaulted) {
        throw ReadError{fmt::format("invalid length {}, expected {} with {} elements", count, name, N)};
      }
    }
    // Surplus elements are refused only after the first N were read, so a bad value among those is
    // reported first.
    if (count > N) throw ReadError{fmt::format("invalid length {}, expected fewer elements in array", count)};
    return;
  }
  invalid_type(node, name);
}

// The row order is the element order of the array form, so moving a row changes what a positional
// record means. This holds for the other tables too.
constexpr Field<UpdateCacheAttribute> kAttributeFields[] = {
    {"attributeId", Presence::Required,
     [](UpdateCacheAttribute& r, const JsonNode& n) { r.attribute_id = read_i64(n); }},
    {"inc", Presence::Required, [](UpdateCacheAttribute& r, const JsonNode& n) { r.inc = read_bool(n); }},
    {"name", Presence::Required, [](UpdateCacheAttribute& r, const JsonNode& n) { r.name = read_text(n); }},
};

// Null gives nullopt while an empty array gives an empty list, so a command can tell the two
// apart.
std::optional<std::vector<UpdateCacheAttribute>> read_attribute_list(const JsonNode& node) {
  if (node.is_null()) return std::nullopt;
  if (node.kind != Kind::Array) invalid_type(node, "a sequence");
  std::vector<UpdateCacheAttribute> out;
  out.reserve(node.items.size());
  // Each item may take either form by itself: [5, true, "x"] gives attribute_id 5, inc true and
  // name "x". A bad item throws through and fails the whole geocache.
  for (const JsonNode& item : node.items) {
    UpdateCacheAttribute attribute;
    read_record(item, kAttributeFields, "struct UpdateCacheAttribute", attribute);
    out.push_back(std::move(attribute));
  }
  return out;
}

using G = UpdateGeocache;
// Optional rows use the read_opt readers and so accept null, while defaulted rows use read_bool
// and refuse it: hasCorrectedCoords may be left out, giving false, but may not be sent as null.
constexpr Field<G> kGeocacheFields[] = {
    {"gcCode", Presence::Required, [](G& r, const JsonNode& n) { r.gc_code = read_text(n); }},
    {"name", Presence::Required, [](G& r, const JsonNode& n) { r.name = read_text(n); }},
    {"cacheType", Presence::Required, [](G& r, const JsonNode& n) { r.cache_type = read_text(n); }},
    {"container", Presence::Required, [](G& r, const JsonNode& n) { r.container = read_text(n); }},
    {"difficulty", Presence::Optional, [](G& r, const JsonNode& n) { r.difficulty = read_opt_f64(n); }},
    {"terrain", Presence::Optional, [](G& r, const JsonNode& n) { r.terrain = read_opt_f64(n); }},
    {"favoritePoints", Presence::Optional,
     [](G& r, const JsonNode& n) { r.favorite_points = read_opt_i64(n); }},
    {"lat", Presence::Required, [](G& r, const JsonNode& n) { r.lat = read_f64(n); }},
    {"lon", Presence::Required, [](G& r, const JsonNode& n) { r.lon = read_f64(n); }},
    {"elevation", Presence::Optional, [](G& r, const JsonNode& n) { r.elevation = read_opt_f64(n); }},
    {"hasCorrectedCoords", Presence::Defaulted,
     [](G& r, const JsonNode& n) { r.has_corrected_coords = read_bool(n); }},
    {"owner", Presence::Optional, [](G& r, const JsonNode& n) { r.owner = read_opt_text(n); }},
    {"placedDate", Presence::Optional, [](G& r, const JsonNode& n) { r.placed_date = read_opt_text(n); }},
    {"country", Presence::Optional, [](G& r, const JsonNode& n) { r.country = read_opt_text(n); }},
    {"state", Presence::Optional, [](G& r, const JsonNode& n) { r.state = read_opt_text(n); }},
    {"available", Presence::Required, [](G& r, const JsonNode& n) { r.available = read_bool(n); }},
    {"archived", Presence::Required, [](G& r, const JsonNode& n) { r.archived = read_bool(n); }},
    {"found", Presence::Required, [](G& r, const JsonNode& n) { r.found = read_bool(n); }},
    {"userFlag", Presence::Defaulted, [](G& r, const JsonNode& n) { r.user_flag = read_bool(n); }},
    {"foundDate", Presence::Optional, [](G& r, const JsonNode& n) { r.found_date = read_opt_text(n); }},
    {"shortDescription", Presence::Optional,
     [](G& r, const JsonNode& n) { r.short_description = read_opt_text(n); }},
    {"longDescription", Presence::Optional,
     [](G& r, const JsonNode& n) { r.long_description = read_opt_text(n); }},
    {"encodedHints", Presence::Optional, [](G& r, const JsonNode& n) { r.encoded_hints = read_opt_text(n); }},
    {"url", Presence::Optional, [](G& r, const JsonNode& n) { r.url = read_opt_text(n); }},
    {"userData1", Presence::Optional, [](G& r, const JsonNode& n) { r.user_data_1 = read_opt_text(n); }},
    {"userData2", Presence::Optional, [](G& r, const JsonNode& n) { r.user_data_2 = read_opt_text(n); }},
    {"userData3", Presence::Optional, [](G& r, const JsonNode& n) { r.user_data_3 = read_opt_text(n); }},
    {"userData4", Presence::Optional, [](G& r, const JsonNode& n) { r.user_data_4 = read_opt_text(n); }},
    {"personalNote", Presence::Optional, [](G& r, const JsonNode& n) { r.personal_note = read_opt_text(n); }},
    {"attributes", Presence::Optional,
     [](G& r, const JsonNode& n) { r.attributes = read_attribute_list(n); }},
};

using B = BulkUpdateCachesRequest;
// A user data value that is left out and one sent as null both end as nullopt; only the matching
// set flag tells them apart. The flags and values are read independently, with no check that they
// fit together.
constexpr Field<B> kBulkFields[] = {
    {"gcCodes", Presence::Required, [](B& r, const JsonNode& n) { r.gc_codes = read_text_list(n); }},
    {"setUserData1", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_user_data_1 = read_bool(n); }},
    {"userData1", Presence::Optional, [](B& r, const JsonNode& n) { r.user_data_1 = read_opt_text(n); }},
    {"setUserData2", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_user_data_2 = read_bool(n); }},
    {"userData2", Presence::Optional, [](B& r, const JsonNode& n) { r.user_data_2 = read_opt_text(n); }},
    {"setUserData3", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_user_data_3 = read_bool(n); }},
    {"userData3", Presence::Optional, [](B& r, const JsonNode& n) { r.user_data_3 = read_opt_text(n); }},
    {"setUserData4", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_user_data_4 = read_bool(n); }},
    {"userData4", Presence::Optional, [](B& r, const JsonNode& n) { r.user_data_4 = read_opt_text(n); }},
    {"setFound", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_found = read_bool(n); }},
    {"found", Presence::Defaulted, [](B& r, const JsonNode& n) { r.found = read_bool(n); }},
    {"setFoundDate", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_found_date = read_bool(n); }},
    {"foundDate", Presence::Optional, [](B& r, const JsonNode& n) { r.found_date = read_opt_text(n); }},
    {"setStatus", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_status = read_bool(n); }},
    {"available", Presence::Defaulted, [](B& r, const JsonNode& n) { r.available = read_bool(n); }},
    {"archived", Presence::Defaulted, [](B& r, const JsonNode& n) { r.archived = read_bool(n); }},
    {"setUserFlag", Presence::Defaulted, [](B& r, const JsonNode& n) { r.set_user_flag = read_bool(n); }},
    {"userFlag", Presence::Defaulted, [](B& r, const JsonNode& n) { r.user_flag = read_bool(n); }},
};

using W = SaveWaypointRequest;
// originalCode comes first although it is optional, so the array form has to start with it, or
// with null, to keep the later values in place.
constexpr Field<W> kWaypointFields[] = {
    {"originalCode", Presence::Optional, [](W& r, const JsonNode& n) { r.original_code = read_opt_text(n); }},
    {"code", Presence::Required, [](W& r, const JsonNode& n) { r.code = read_text(n); }},
    {"parentGcCode", Presence::Required, [](W& r, const JsonNode& n) { r.parent_gc_code = read_text(n); }},
    {"prefix", Presence::Required, [](W& r, const JsonNode& n) { r.prefix = read_text(n); }},
    {"name", Presence::Required, [](W& r, const JsonNode& n) { r.name = read_text(n); }},
    {"waypointType", Presence::Required, [](W& r, const JsonNode& n) { r.waypoint_type = read_text(n); }},
    {"lat", Presence::Required, [](W& r, const JsonNode& n) { r.lat = read_f64(n); }},
    {"lon", Presence::Required, [](W& r, const JsonNode& n) { r.lon = read_f64(n); }},
    {"comment", Presence::Optional, [](W& r, const JsonNode& n) { r.comment = read_opt_text(n); }},
    {"url", Presence::Optional, [](W& r, const JsonNode& n) { r.url = read_opt_text(n); }},
};

// Reads into a fresh record and moves it over only on success, so a failure leaves `out` untouched
// and no old value shows through a field that was left out. Exceptions other than ReadError pass
// on to the caller.
template <typename T, std::size_t N>
bool read_top(const JsonNode& node, const Field<T> (&fields)[N], std::string_view name, T& out,
              std::string& error) {
  try {
    T record{};
    read_record(node, fields, name, record);
    out = std::move(record);
    return true;
  } catch (const ReadError& failure) {
    error = failure.message;
    return false;
  }
}

// The argument as sent: from the call's text when it parses (so repeated keys are seen), else from the
// parsed arguments.
util::JsonNode argument_node(const app::Call& call, const char* key) {
  if (!call.args_text.empty()) {
    if (auto root = util::parse_strict_json(call.args_text); root && root->kind == Kind::Object) {
      // Returned by value because the node belongs to `root`, which is gone once this block ends.
      if (const JsonNode* value = root->find(key)) return *value;
    }
  }
  return util::to_node(call.args.is_object() && call.args.contains(key) ? call.args[key] : Json());
}

// A key sent as null counts as present; the record reader then refuses it as an invalid type.
bool has_argument(const app::Call& call, const char* key) {
  return call.args.is_object() && call.args.contains(key);
}

// T appears only in the return type, so callers must name it. Both error branches count on
// app::invalid_args not returning; otherwise a default record would come back as if it had been
// read.
template <typename T, typename Reader>
T read_arg(const app::Call& call, const char* key, Reader reader) {
  if (!has_argument(call, key))
    app::invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key));
  T out;
  std::string error;
  if (!reader(argument_node(call, key), out, error)) app::invalid_args(call, key, error);
  return out;
}

}  // namespace

bool deserialize_update_geocache(const JsonNode& node, UpdateGeocache& out, std::string& error) {
  return read_top(node, kGeocacheFields, "struct UpdateGeocache", out, error);
}

// Uses the same table as the attribute list inside a geocache, so a single attribute follows the
// same rules.
bool deserialize_update_cache_attribute(const JsonNode& node, UpdateCacheAttribute& out, std::string& error) {
  return read_top(node, kAttributeFields, "struct UpdateCacheAttribute", out, error);
}

bool deserialize_bulk_update_request(const JsonNode& node, BulkUpdateCachesRequest& out, std::string& error) {
  return read_top(node, kBulkFields, "struct BulkUpdateCachesRequest", out, error);
}

bool deserialize_save_waypoint_request(const JsonNode& node, SaveWaypointRequest& out, std::string& error) {
  return read_top(node, kWaypointFields, "struct SaveWaypointRequest", out, error);
}

UpdateGeocache read_update_geocache_arg(const app::Call& call, const char* key) {
  return read_arg<UpdateGeocache>(call, key, deserialize_update_geocache);
}

BulkUpdateCachesRequest read_bulk_update_arg(const app::Call& call, const char* key) {
  return read_arg<BulkUpdateCachesRequest>(call, key, deserialize_bulk_update_request);
}

SaveWaypointRequest read_save_waypoint_arg(const app::Call& call, const char* key) {
  return read_arg<SaveWaypointRequest>(call, key, deserialize_save_waypoint_request);
}

}  // namespace trevanto::db
