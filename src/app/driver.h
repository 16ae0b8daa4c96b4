#pragma once
// The one loop that runs the screens one after another.
#include <string>

#include "world/next.h"

namespace ambiora {

class Context;

// Runs screens from first until the program ends; returns the exit code (0). The window's close
// event, from any screen, ends here too.
int run_screens(Context& ctx, Next first);
// Start-up from the command line (argument already joined) and run until the end.
int run_ambiora(Context& ctx, const std::string& argument);
// The main menu and its dispatch: what comes next.
Next show_main_menu(Context& ctx);

}  // namespace ambiora
