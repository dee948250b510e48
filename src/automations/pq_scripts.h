// The page scripts of the pocket-query job: bodies of async functions that the page-script runner runs in
// the job's tab on the pocket-query page.
#pragma once

#include <string>
#include <string_view>

namespace trevanto::automations {

// {href, isSignin, hasTabBtn, hasDownloadableDiv, hasTable}
std::string_view pq_probe_script();
// {found, alreadyActive}: clicks the tab of downloadable PQs.
std::string_view pq_tab_click_script();
// {divVisible, hasTable, linkCount, hasSpinner}
std::string_view pq_panel_script();
// [{name, href, absHref}] of the download links in page order.
std::string_view pq_links_script();
// Clicks the download link with this href attribute or resolved address; true when it was found.
std::string pq_click_link_script(std::string_view target_href, std::string_view target_abs);

}  // namespace trevanto::automations
