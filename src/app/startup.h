#pragma once
// The steps of start-up that tests repeat on their own contexts.

namespace ambiora {

class Context;

// Pool 0 (environment sounds) and pool 1 (interface sounds) as audio/pool_setup.h shapes them,
// with sounds.dat from the working folder as pool 1's source.
void create_pools(Context& ctx);

}  // namespace ambiora
