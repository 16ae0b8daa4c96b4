#pragma once
// The conversion of old-format definition files (columns separated by single spaces) into the
// current format (columns separated by tabs). Pure text work, no files: see porting.h.
#include <string>
#include <string_view>

namespace transmold {

// A column that certainly stands alone: a number ("-", "." and digits only; empty counts), a
// random expression, or a sound file name (wav, ogg or flac after the first ".").
bool is_value_column(std::string_view column);

// One old line in, one new line out (no line end on either side).
std::string convert_line(std::string_view line);

// A whole file's text in (LF or CR LF line ends, an optional UTF-8 byte-order mark), the new
// file's text out: every line converted, CR LF between lines and none after the last. Bytes
// other than the separators are kept exactly as they are. Linear in the size of the text.
std::string convert_text(std::string_view text);

// The path given on the command line: every argument followed by one space, then trimmed of
// spaces at both ends. Empty when there are no arguments.
std::string join_arguments(int argc, const char* const* argv);

}  // namespace transmold
