#pragma once
// The P key: the external map builder edits the loaded map while the game waits.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "world/next.h"

namespace ambiora {

class Context;

inline constexpr std::string_view kBlanksInNames =
    "Your environment name or environment file name contains spaces. This is illegal.";

// The source folder of the loaded package: its file name without the ".env".
std::string source_folder(const Context& ctx);
// The program to start: next to Ambiora when it is there, else the bare name for the PATH.
std::string builder_program(const Context& ctx);
// mode, folder, map file, x, y, z.
std::vector<std::string> builder_arguments(const Context& ctx);
// Runs the builder and waits for it; a Next when the map changed and was recompiled.
std::optional<Next> run_map_builder(Context& ctx);

}  // namespace ambiora
