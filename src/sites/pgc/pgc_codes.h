// The codes and list name that the Project-GC VirtualGPS job takes: which given codes count as GC codes,
// the blank-name fallback, and the batches of 1000 in which the codes reach the site's forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::sites::pgc {

inline constexpr std::size_t kBatchSize = 1000;
inline constexpr std::string_view kNoValidCodes =
    "Keine gültigen GC-Codes zum Importieren vorhanden (Adventure Labs werden nicht an Project-GC "
    "übergeben).";

// Each code trimmed and in capitals; kept when it is at least 3 characters, begins with "GC" and holds only
// ASCII letters and digits. Order and duplicates stay.
std::vector<std::string> valid_gc_codes(const std::vector<std::string>& codes);

// The trimmed name, or "TRVN" when that is empty.
std::string list_name_or_default(std::string_view name);

// Consecutive runs of kBatchSize codes; the last holds the rest.
std::vector<std::vector<std::string>> code_batches(const std::vector<std::string>& codes);

// A batch as the forms take it: the codes joined with ",".
std::string join_codes(const std::vector<std::string>& batch);

}  // namespace trevanto::sites::pgc
