#pragma once
// The porter's own file access (it shares no code with Ambiora): POSIX or Windows.
#include <string>
#include <string_view>

namespace transmold {

// The whole content of a regular file, and its permission bits (POSIX; 0644 on Windows).
bool read_whole_file(const std::string& path, std::string& content, unsigned& mode);
// Writes the whole content to a temporary file beside target, flushes it to the disk and only
// then renames it over target (and flushes the folder), so target holds either its old or its
// complete new content.
bool replace_file(const std::string& target, std::string_view content, unsigned mode);
// The file behind a symbolic link is the one to rewrite; the link itself stays.
std::string resolved(const std::string& path);
// Whether the file may be written (its owner has not made it read-only).
bool is_writable(const std::string& path);
// The command line's arguments joined as join_arguments does, as UTF-8 (on Windows from the
// wide command line: argv holds the ANSI code page's idea of them).
std::string program_argument_line(int argc, char** argv);
// The folder that holds the running program, ending in a separator; "" when unknown.
std::string program_folder();

}  // namespace transmold
