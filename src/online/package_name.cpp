#include "online/package_name.h"

#include <algorithm>

namespace ambiora {

std::string package_name(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".env";
  std::string name;
  name.reserve(file_name.size());
  // One pass from left to right: what the removals join together is not looked at again.
  for (size_t at; (at = file_name.find(kSuffix)) != std::string_view::npos;) {
    name += file_name.substr(0, at);
    file_name.remove_prefix(at + kSuffix.size());
  }
  name += file_name;
  return name;
}

bool is_acceptable_package_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 32 || byte == 127;
  });
}

}  // namespace ambiora
