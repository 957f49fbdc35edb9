#pragma once

namespace Platform {

// Settles process-environment details that the toolkit would otherwise
// complain about at start-up, before the application object exists.
//
// On Linux without a desktop session XDG_RUNTIME_DIR is often unset; Qt then
// falls back to a private folder in the temporary location and warns about it
// on every start. We create and name that same folder ourselves.
void PrepareProcessEnvironment();

} // namespace Platform
