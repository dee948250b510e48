// The macro file store: one ".lua" file per macro in the folder "macros" of the data folder, the name
// rule, and the commands list_macros, save_macro, delete_macro, export_macro_file, import_macro_files,
// get_example_macro_code and get_gui_example_macro_code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::macros {

inline constexpr std::string_view kMacroExtension = "lua";
inline constexpr std::string_view kMacrosFolder = "macros";
inline constexpr std::string_view kExampleMacroName = "Beispiel_Makro";

struct MacroFile {
  std::string name;
  std::string path;
  std::string code;
  std::uint64_t updated_at = 0;
};

OrderedJson macro_file_json(const MacroFile& file);

// The file stem a macro name is stored under; throws trevanto::Error with the refusal.
std::string sanitize_macro_name(std::string_view name);

std::optional<MacroFile> read_macro_file(const std::filesystem::path& path);

// Throws trevanto::Error with the German text.
MacroFile write_macro_file(const std::filesystem::path& data_dir, std::string_view name,
                           std::string_view code);
std::vector<MacroFile> list_macros(const std::filesystem::path& data_dir);
void delete_macro(const std::filesystem::path& data_dir, std::string_view name);
// The file export_macro_file writes: the path with the macro extension when its name has none.
std::filesystem::path macro_export_target(const std::string& path);
std::string export_macro_file(const std::string& path, std::string_view code);
std::vector<MacroFile> import_macro_files(const std::filesystem::path& data_dir,
                                          const std::vector<std::string>& paths);

std::string_view example_macro_code();
std::string_view gui_example_macro_code();

void register_macro_file_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::macros
