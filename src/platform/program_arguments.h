#pragma once
// What a program was started with, the same on every system.
#include <string>
#include <vector>

namespace ambiora {

// The arguments after the program's own name, as UTF-8 (on Windows from the wide command line:
// argv holds the ANSI code page's idea of them).
std::vector<std::string> program_arguments(int argc, char** argv);

// Has standard output and standard error write bytes as they are given (Windows would turn
// every LF into CR LF, and spoil binary output).
void write_standard_streams_as_bytes();

}  // namespace ambiora
