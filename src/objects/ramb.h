#pragma once
// Random ambience: sounds drawn from a numbered set, played at random pauses over a box.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

struct RambLine {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t mindelay = 0, maxdelay = 0;
  std::string prefix;
  int64_t minindex = 0, maxindex = 0;
  std::string suffix;
};

// Puts the record in front of the list with lastplay = now and a first pause drawn from
// mindelay..maxdelay; nothing plays yet.
void addramb(Context& ctx, RambLine line);
// Once per frame: every record whose pause has passed draws a new pause and, with the player
// within 10 tiles of its box, plays one sound of its family spread over the box.
void updateramb(Context& ctx);
void clearramb(Context& ctx);

}  // namespace ambiora
