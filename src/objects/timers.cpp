#include "objects/timers.h"

#include "app/context.h"

namespace ambiora {

void addtimer(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
              int64_t interval, int64_t kind, std::string ticksound, std::string insidesound,
              int64_t amount) {
  Timer timer{x1,
              x2,
              y1,
              y2,
              z1,
              z2,
              interval,
              kind,
              amount,
              std::move(ticksound),
              std::move(insidesound),
              ctx.now()};
  ctx.world.records.timers.push_front(std::move(timer));
}

void cleartimers(Context& ctx) {
  ctx.world.records.timers.clear();
}

}  // namespace ambiora
