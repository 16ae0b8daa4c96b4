#pragma once
// The main menu's online entries: "Get environments" (the catalogue, then a download) and
// "Upload environment" (the service's upload page in the desktop's web browser).
#include <string_view>

#include "world/next.h"

namespace ambiora {

class OnlineSession;

// Said by both entries when the settings name no service.
inline constexpr std::string_view kNoServiceSet =
    "No environment service is set. Add ServiceHost to ambiora.ini.";

// Why a catalogue did not come, in the words the user hears.
inline constexpr std::string_view kServiceDidNotAnswer = "the service did not answer";
inline constexpr std::string_view kCatalogueTooLarge = "the catalogue is too large";
// The main menu's run count line when there is no service to count runs.
inline constexpr std::string_view kRunsNotCounted =
    "Runs are not counted: no environment service is set.";

// Whether the settings name a service host.
bool service_is_set(const OnlineSession& ctx);
// The catalogue as a menu, and the chosen package downloaded into env/; then the main menu.
Next get_environments(OnlineSession& ctx);
// Opens https://HOST/uploadenv.php through the desktop and returns to the main menu at once.
Next open_upload_page(OnlineSession& ctx);

}  // namespace ambiora
