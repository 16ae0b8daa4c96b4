#pragma once
// Returns every environment value and list to its start state before the next load.

namespace ambiora {

class Session;

void reset_environment(Session& ctx);

}  // namespace ambiora
