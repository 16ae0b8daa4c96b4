#pragma once
// What a screen hands over to when it ends. One driver loop runs the screens, so they never
// call each other and a thousand loads in a row do not grow the stack.
#include <cstdint>
#include <string>
#include <variant>

namespace ambiora {

struct ToMainMenu {};
struct ToExit {};
// Enter the game loop (again) with the loaded environment.
struct ToGame {};
// load_environment's arguments.
struct ToLoad {
  std::string package;
  std::string map = "environment.txt";
  bool direct = false;  // package is a path, not a name in env/
  int64_t x = -1, y = -1, z = -1;
};

using Next = std::variant<ToMainMenu, ToLoad, ToGame, ToExit>;

}  // namespace ambiora
