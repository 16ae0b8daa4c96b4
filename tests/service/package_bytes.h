#pragma once
// Builds package files byte by byte for the service's tests: the layout only (magic, entry
// headers, names, stored bytes); the contents are not enciphered, which the service never looks
// at.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ambiora::testing {

inline std::string package_entry(const std::string& name, const std::string& data,
                                 bool old_layout = false) {
  std::string out;
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
  };
  put(data.size(), 8);
  put(data.size(), 8);
  put(name.size(), 2);
  if (old_layout) out.append(6, '\0');
  return out + name + data;
}

inline std::string package_bytes(const std::vector<std::pair<std::string, std::string>>& entries,
                                 bool old_layout = false) {
  std::string out = old_layout ? "1zlp" : "2zlp";
  for (const auto& [name, data] : entries) out += package_entry(name, data, old_layout);
  return out;
}

}  // namespace ambiora::testing
