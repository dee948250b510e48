// Reader of GSAK databases (the SQLite file of the GSAK program, normally sqlite.db3): turns its caches,
// memos, attributes, logs, waypoints and corrected coordinates into imported-cache records. The file is
// opened read-only on a connection of its own and never written.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/imported_cache.h"
#include "sqlite/sqlite.h"

namespace trevanto::import {

// Reads the whole file. Throws trevanto::Error for a missing file, one that cannot be opened, one without
// a Caches table, or a Caches table that cannot be read; every other defect is absorbed row by row.
GpxDocument read_gsak_database(const std::string& path);

// Whether a table of exactly this name exists; nullopt when the query fails.
std::optional<bool> gsak_table_exists(sqlite3* db, std::string_view table);

// Column 1 of every row of a prepared "PRAGMA table_info(...)" (names that are no text left out);
// nullopt when the statement expects parameters or cannot be stepped.
std::optional<std::vector<std::string>> gsak_column_names(sqlite::Statement& pragma);

// GSAK's one-letter cache types to their names; other texts stay as they are (trimmed).
std::string gsak_cache_type_name(std::string_view cache_type);

// The English name of a geocaching attribute number, or "Attribute #N".
std::string gsak_attribute_name(std::int64_t id);

// The trimmed text as a decimal number (sign, digits, fraction, exponent); nullopt for anything else.
std::optional<double> gsak_parse_real(std::string_view text);

}  // namespace trevanto::import
