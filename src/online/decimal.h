#pragma once
// The decimal number a text of the service starts with.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ambiora {

// Leading blanks and TABs, an optional "+", then decimal digits up to the first other character.
// nullopt when there are no digits (a "-" sign included: the service's numbers are counts).
// Values beyond 64 bits saturate at UINT64_MAX.
std::optional<uint64_t> leading_decimal(std::string_view text);

}  // namespace ambiora
