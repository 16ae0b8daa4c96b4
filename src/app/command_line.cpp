/*
 * Turns a path split over several parameters back into one string; an empty first parameter still
 * leaves a leading blank.
 */
#include "app/command_line.h"

namespace ambiora {

std::string join_arguments(std::span<const std::string_view> parameters) {
  std::string joined;
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0) joined += ' ';
    for (char c : parameters[i])
      if (c != '"') joined += c;
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

}  // namespace ambiora
