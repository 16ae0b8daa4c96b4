#pragma once
// Replacing a file so that a crash or a power cut leaves either its old or its whole new content,
// never an empty or half-written one: the new content goes to a file beside it, which is flushed
// to the disk, renamed over the old one, and then the folder is flushed so the rename lasts.
#include <filesystem>
#include <string_view>

#include "platform/file.h"

namespace ambiora {

// Finishes a replacement whose new content was written to temp through file (open for writing
// or reading): sync, close, rename temp over target, sync the folder. The file is closed in
// every case; temp is removed when anything failed.
bool commit_replacement(File file, const std::filesystem::path& temp,
                        const std::filesystem::path& target);

// Creates temp afresh for a replacement: whatever a crashed writer left under that name (a file,
// a link) is removed first, so nothing outside is ever written through it. Not open on failure.
File create_replacement(const std::filesystem::path& temp);

// The whole sequence for content held in memory, written through target + ".new".
bool replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace ambiora
