/*
 * Runs screens one after another: each returns the Next that picks the following one, until ToExit
 * or a shutdown ends the run.
 */
#include "app/driver.h"

#include <type_traits>

#include "app/context.h"
#include "app/game_loop.h"
#include "app/loading.h"

namespace ambiora {

int run_screens(Context& ctx, Next first) {
  Next next = std::move(first);
  try {
    for (;;) {
      if (std::holds_alternative<ToExit>(next)) return 0;
      // screen refers into next, which is overwritten only after the visited screen has returned.
      next = std::visit(
          [&](auto& screen) -> Next {
            using Screen = std::decay_t<decltype(screen)>;
            if constexpr (std::is_same_v<Screen, ToMainMenu>)
              return show_main_menu(ctx);
            else if constexpr (std::is_same_v<Screen, ToLoad>)
              return load_environment(ctx, screen);
            else if constexpr (std::is_same_v<Screen, ToGame>)
              return game_loop(ctx);
            else
              return ToExit{};
          },
          next);
    }
  } catch (const ShutdownRequested&) {
    // A closed window ends the run like ToExit, with 0.
    return 0;
  }
}

}  // namespace ambiora
