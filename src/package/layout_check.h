#pragma once
// Checks that a file has the shape of an environment package before anything else trusts it: a
// package magic, then entries back to back up to the very end of the file, each with its header,
// name and stored bytes inside the file. Nothing is deciphered or unpacked.
#include <cstdint>
#include <string>

namespace ambiora {

enum class PackageLayout {
  Good,
  Unreadable,      // the file cannot be opened or read
  NoMagic,         // the first four bytes are neither "2zlp" nor "1zlp"
  NoEntries,       // the magic and nothing after it
  EntryPastEnd,    // an entry header, name or stored bytes run past the end of the file
  TooManyEntries,  // more entries than the caller takes
};

// Checks the package at path; entry_count (when given) receives the number of entries walked.
// The walk stops at the first entry past max_entries.
PackageLayout check_package_layout(const std::string& path, uint64_t* entry_count = nullptr,
                                   uint64_t max_entries = UINT64_MAX);
// Checks an already open file from its start.
PackageLayout check_package_layout_fd(int fd, uint64_t* entry_count = nullptr,
                                      uint64_t max_entries = UINT64_MAX);

}  // namespace ambiora
