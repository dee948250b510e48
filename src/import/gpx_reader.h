// The GPX reader: streams a GPX 1.0/1.1 file (Groundspeak and GSAK extensions) one `wpt` element at a time
// and turns each into an imported cache, an additional waypoint or a skipped entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/imported_cache.h"

typedef struct _xmlNode xmlNode;

namespace trevanto::import {

// Receives each entry in document order; `bytes_read` is how much of the source has been consumed.
using GpxEntrySink = std::function<void(GpxEntry entry, std::uint64_t bytes_read)>;

// Streams the file and hands every `wpt` entry to `sink`. Throws trevanto::Error with
// "Datei '{}' konnte nicht gelesen werden: {}" or "Ungültiges GPX/XML-Format: {}"; entries handed to the
// sink before such a failure belong to a file that is not acceptable as a whole.
void read_gpx_file(const std::filesystem::path& path, const std::optional<std::string>& cacher_name,
                   const GpxEntrySink& sink);
// The same over a text in memory; `label` stands for the path in the read-failure text.
void read_gpx_text(std::string_view text, const std::optional<std::string>& cacher_name,
                   const GpxEntrySink& sink, std::string_view label = "<memory>");

// Reads the whole file into a document and marks caches by their corrected-coordinate waypoints.
GpxDocument parse_gpx_document(const std::filesystem::path& path,
                               const std::optional<std::string>& cacher_name);
GpxDocument parse_gpx_text(std::string_view text, const std::optional<std::string>& cacher_name);

// Collects entries into a document (the sink side of parse_gpx_document).
void add_entry_to_document(GpxDocument& document, GpxEntry entry);
// Marks the document's caches by its corrected-coordinate waypoints.
void mark_corrected_caches(GpxDocument& document);

// Whether a waypoint's name or comment marks its parent as having corrected coordinates; `original` is set
// when the name is exactly "original coordinates" (ASCII case ignored).
bool is_corrected_coords_waypoint(std::string_view name, const std::optional<std::string>& comment,
                                  bool* original = nullptr);

// Reads one `wpt` element of a parsed tree.
GpxEntry read_gpx_waypoint(const xmlNode* wpt, const std::optional<std::string>& cacher_name);

// ---- rules of the reader, exposed for tests ----
bool is_found_waypoint(const std::optional<std::string>& sym, const std::optional<std::string>& type);
bool is_found_log_type(std::string_view log_type);
std::optional<std::string> normalize_date(std::string_view text);
std::optional<std::string> normalize_log_date(std::string_view text);
std::optional<std::int64_t> parse_log_id(std::string_view log_id);
std::string strip_type_prefix(std::string_view type);
std::string strip_waypoint_type_prefix(std::string_view type);
int pacific_utc_offset(int year, unsigned month, unsigned day, unsigned hour);

struct OwnFoundLog {
  std::string date;  // normalised
  std::optional<std::int64_t> log_id;
};
std::optional<OwnFoundLog> find_own_found_log(const std::vector<ImportedLog>& logs,
                                              std::string_view cacher_name);

// Whether a latitude/longitude pair can be stored: finite and within -90..90 / -180..180.
bool coordinates_in_range(double lat, double lon);

}  // namespace trevanto::import
