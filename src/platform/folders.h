#pragma once
// The folders the system keeps for the user.
#include <filesystem>

namespace ambiora {

// The user's roaming application-data folder: %APPDATA% on Windows, $XDG_CONFIG_HOME (default
// ~/.config) elsewhere.
std::filesystem::path roaming_data_folder();

}  // namespace ambiora
