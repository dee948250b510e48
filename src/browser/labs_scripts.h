// The script bodies that the found-Labs import runs in its tab through the page-script runner. Each is the
// body of an async function and returns one JSON object.
#pragma once

#include <string>

namespace trevanto::browser {

// { publicGuid, href, isSignin } of a geocaching site page.
extern const std::string kLabsUserIdScript;
// { href, isSignin, sectionCount, hasSelect, hasLogsContainer, hasSpinner } of a log page.
extern const std::string kLabsPageProbeScript;
// Opens the page-size control: { found, sectionCount, currentValue, hasNextButton }.
extern const std::string kLabsPageSizeOpenerScript;
// Clicks the largest page size offered: { clicked, maxValue, itemCount }.
extern const std::string kLabsLargestOptionScript;
// { sectionCount, currentValue, hasSpinner } while the new page size renders.
extern const std::string kLabsPageSizeProbeScript;
// Clicks on to the next log page: { clicked, reason, count }.
extern const std::string kLabsNextPageScript;
// { lang, sections: [{ adventureTitle, items: [{ stageTitle, dateText }] }] } of the shown log page.
extern const std::string kLabsSectionReaderScript;

}  // namespace trevanto::browser
