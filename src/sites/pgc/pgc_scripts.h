// The page scripts of the Project-GC VirtualGPS job: the home, create, add and build scripts and the helper
// block they share. They work the site's VirtualGPS page through its element ids and report each step as a
// "__TRVN_PGC__:" title message; every wait stops once a newer job script (or the cancel) raised
// window.__trvnPgcRunId.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanto::sites::pgc {

// The helper block; `gc_domain` is the geocaching site's host, whose "/oauth" links mean "logged out".
std::string helper_block(std::string_view gc_domain);

// Finds the way from any page of the site to the VirtualGPS page.
std::string build_pgc_home_script(const std::string& helpers);
// Creates the list `list_name` with the first batch (`codes_csv`, the codes joined with ",").
std::string build_pgc_create_script(const std::string& helpers, const std::string& list_name,
                                    const std::string& codes_csv);
// Adds batch `batch_index` to the list shown on the page.
std::string build_pgc_add_script(const std::string& helpers, std::size_t batch_index,
                                 const std::string& codes_csv);
// Presses the control that builds the list's GPX file.
std::string build_pgc_build_script(const std::string& helpers);

// Silences every job script of the page (the cancel).
std::string_view pgc_cancel_script();

}  // namespace trevanto::sites::pgc
