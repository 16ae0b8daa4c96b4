#pragma once
// Package names as the service lists them and as they become file names in the env folder. The
// service checks uploads with the same rule, so both ends agree on what a name may be.
#include <string>
#include <string_view>

namespace ambiora {

// A listed file name with every ".env" removed ("castle.env" -> "castle").
std::string package_name(std::string_view file_name);

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Whether a package name (without ".env") can name a file in the env folder: valid UTF-8, not
// empty, and holding no "/", no "\", no "..", and no control character (bytes 0-31 and 127).
bool is_acceptable_package_name(std::string_view name);

}  // namespace ambiora
