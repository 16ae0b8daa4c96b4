#pragma once
// The one optional argument: a package path, possibly split over several parameters.
#include <span>
#include <string>
#include <string_view>

namespace ambiora {

// Every parameter with its double quotes removed, joined with single blanks, trailing blanks
// removed.
std::string join_arguments(std::span<const std::string_view> parameters);

}  // namespace ambiora
