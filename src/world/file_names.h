#pragma once
// Names from definition files and packages that become paths: they must stay in their folder.
#include <string_view>

namespace ambiora {

// True for a bare file name that stays inside its folder (no separators, not "." or "..", no
// NUL; on Windows no colon either, which would name a drive or a file's other stream).
bool is_plain_file_name(std::string_view name);
// True for a relative path that stays inside its folder, sub-folders allowed: not empty, not
// absolute, no ".." part ("/" and "\\" both separate parts), no NUL and on Windows no colon.
bool stays_inside_folder(std::string_view path);
// True for a travel target that leads to the main menu rather than to a map: empty, "none" or
// "..".
bool leads_nowhere(std::string_view name);

}  // namespace ambiora
