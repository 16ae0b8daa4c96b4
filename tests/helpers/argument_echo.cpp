// argument_echo OUT ARG...: writes each ARG to the file OUT, one per line, as the program
// received it (UTF-8). The process runner's tests start it to see what arrived.
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = ambiora::program_arguments(argc, argv);
  if (args.empty()) return 2;
  std::ofstream out(ambiora::path_from_utf8(args[0]), std::ios::binary);
  for (size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
  return out ? 0 : 1;
}
