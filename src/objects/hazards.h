#pragma once
// Hazards: deadly boxes, heard over their whole extent.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Puts the hazard in front of the list; its loop sound (volume -6, pitch 90..110) is spread over
// the box.
void addhazard(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
               std::string deathsound, std::string loopsound);
void clearhazards(Context& ctx);

}  // namespace ambiora
