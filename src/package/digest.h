#pragma once
// SHA3-256 digests as lower-case hexadecimal text (the `hash` entry of a package).
#include <filesystem>
#include <optional>
#include <string>

#include "package/package.h"  // sha3_256_hex

namespace ambiora {

// The digest of a file's bytes; nullopt when the file cannot be read.
std::optional<std::string> sha3_256_file_hex(const std::filesystem::path& path);

}  // namespace ambiora
