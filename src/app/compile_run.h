#pragma once
// The compile menu's run and the in-game recompile: builds env/<name>.env from content/<name>
// with the loading tick, then says what was packed or loads the fresh package.
#include <string_view>

#include "world/next.h"

namespace ambiora {

class Context;

// What follows a compile run.
enum class AfterCompile {
  Report,  // say what was packed, then the main menu
  Reload,  // reset and load the fresh package at the player's place
};
Next compile_environment(Context& ctx, std::string_view name, AfterCompile after);

}  // namespace ambiora
