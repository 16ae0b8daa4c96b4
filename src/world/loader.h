#pragma once
// Turns one definition file of one package into a playable map.
#include <cstdint>
#include <string_view>

#include "app/next.h"

namespace ambiora {

class Context;

// Loads and hands over to the game (ToGame); on failure says so and returns ToMainMenu.
Next load_environment(Context& ctx, const ToLoad& request);
// How far own_source checks that the player wrote the loaded package.
enum class SourceCheck {
  Folder,         // its source folder is in content/
  FolderAndHash,  // and the package was compiled from that very source
};
// Whether the player is the author of the package (see the source folder rules).
bool own_source(Context& ctx, std::string_view package, SourceCheck check);

}  // namespace ambiora
