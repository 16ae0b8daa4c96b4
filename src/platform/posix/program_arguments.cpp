/*
 * Copies argv without the program's name; an argc of 0 gives an empty list.
 */
#include "platform/program_arguments.h"

namespace ambiora {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// POSIX streams do not translate line ends, so there is nothing to switch.
void write_standard_streams_as_bytes() {}

}  // namespace ambiora
