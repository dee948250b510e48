// Fuzz target: each input as the names that reach the file system: a download's destination and address
// (split at the first newline), an archive entry's name and a macro's name. Every name the readers give
// must be a single path component that stays in its folder: not empty, no "/", no NUL, not "." or "..",
// valid UTF-8; download targets at most 200 bytes with their kind's extension.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/downloads.h"
#include "import/zip_extract.h"
#include "macros/macro_files.h"
#include "sites/site_addresses.h"
#include "util/error.h"
#include "util/utf8_text.h"

using namespace trevanto;

namespace {

void check_component(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || !util::is_valid_utf8(name))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const sites::SiteAddresses sites = sites::production_sites();
  const std::size_t newline = text.find('\n');
  const std::string_view destination = text.substr(0, newline);
  const std::string_view url =
      newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

  const std::string display = browser::download_file_name(destination, url);
  (void)browser::download_kind(destination, url, sites);
  for (auto kind :
       {app::BrowserDownloadKind::Gpx, app::BrowserDownloadKind::Zip, app::BrowserDownloadKind::Csv}) {
    for (const std::string& name : {display, std::string(text)}) {
      const std::string target = browser::target_file_name(name, kind);
      check_component(target);
      const std::string extension = std::string(".") + util::ascii_lower(browser::download_kind_name(kind));
      if (target.size() > browser::kMaxTargetNameBytes || !util::ascii_lower(target).ends_with(extension))
        __builtin_trap();
    }
  }

  check_component(import::sanitize_file_name(text, "gpx"));
  (void)import::is_waypoints_gpx(text);
  if (import::gpx_file_order(destination, url) != -import::gpx_file_order(url, destination)) __builtin_trap();

  try {
    check_component(macros::sanitize_macro_name(text));
  } catch (const Error&) {
  }
  return 0;
}
