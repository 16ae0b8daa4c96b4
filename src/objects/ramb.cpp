#include "objects/ramb.h"

#include "app/context.h"

namespace ambiora {

void addramb(Context& ctx, RambSpec spec) {
  RandomAmbience r;
  r.x1 = spec.x1;
  r.x2 = spec.x2;
  r.y1 = spec.y1;
  r.y2 = spec.y2;
  r.z1 = spec.z1;
  r.z2 = spec.z2;
  r.mindelay = spec.mindelay;
  r.maxdelay = spec.maxdelay;
  r.prefix = std::move(spec.prefix);
  r.minindex = spec.minindex;
  r.maxindex = spec.maxindex;
  r.suffix = std::move(spec.suffix);
  r.lastplay = ctx.now();
  r.delay = ctx.random(r.mindelay, r.maxdelay);
  ctx.world.records.rambs.push_front(std::move(r));
}

void clearramb(Context& ctx) {
  ctx.world.records.rambs.clear();
}

}  // namespace ambiora
