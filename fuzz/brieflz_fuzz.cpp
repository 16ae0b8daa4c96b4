// BriefLZ: arbitrary blocks and streams must be rejected or unpacked without harm, exactly as
// reading them bit by bit does, and any input must survive a pack and unpack unchanged.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "../tests/brieflz_reference.h"
#include "package/brieflz.h"

using namespace ambiora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);

  // A stream as it is (its header claims the size).
  auto out = brieflz::unpack_stream(input);
  if (out) {
    auto header = brieflz::read_stream_header(input);
    if (!header || out->size() != header->content_size) __builtin_trap();
  }

  // A bare block with a claimed size taken from the first two bytes.
  if (size >= 2) {
    std::vector<uint8_t> block(size_t(data[0] | (data[1] << 8)));
    const bool ok = brieflz::depack_block(input.subspan(2), block).has_value();
    const auto expected =
        brieflz::reference_depack(brieflz::Bytes(data + 2, data + size), block.size());
    if (ok != expected.has_value() || (ok && block != *expected)) __builtin_trap();
    // Reading the bits alone must judge the block as unpacking it does, to the byte taken.
    if (brieflz::check_block(input.subspan(2), block.size()) !=
        brieflz::depack_block(input.subspan(2), block)) {
      __builtin_trap();
    }
  }

  // Round trip at a small and a large level.
  for (int level : {0, 3}) {
    auto stream = brieflz::pack_stream(input, level);
    auto back = brieflz::unpack_stream(stream, size);
    if (!back || back->size() != size || (size && std::memcmp(back->data(), data, size) != 0)) {
      __builtin_trap();
    }
  }
  return 0;
}
