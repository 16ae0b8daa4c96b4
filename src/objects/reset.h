#pragma once
// Returns every environment value and list to its start state before the next load.

namespace ambiora {

class Session;

void reset_environment(Session& ctx);
// Empties the checkpoint list and forgets the respawn point (also done by the main menu).
void clear_checkpoints(Session& ctx);

}  // namespace ambiora
