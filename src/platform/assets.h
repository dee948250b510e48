// The page assets the trvn scheme serves: the embedded build of the page, or a minimal built-in page when
// the build has none.
#pragma once

#include "app/page_serving.h"

namespace trevanto::platform {

app::AssetLookup embedded_asset_lookup();

// Whether the real page is embedded (false: the minimal built-in page is served).
bool page_is_embedded();

}  // namespace trevanto::platform
