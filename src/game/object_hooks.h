#pragma once
// The object behaviours the game loop calls, in the names the object kinds use. Most land with
// the object modules; until then they do nothing.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

void updatetimers(Context& ctx);
void updatedoors(Context& ctx);
void updatehazards(Context& ctx);
void updatecheckpoints(Context& ctx);
void updateitems(Context& ctx);
void updatetravelpoints(Context& ctx);
void updatesigns(Context& ctx);
void updateramb(Context& ctx);
void updatebelts(Context& ctx);
void updatepanels(Context& ctx);
void checkhealth(Context& ctx);
void usepanel(Context& ctx);
void usedoor(Context& ctx);
void readsign(Context& ctx);
void usetravelpoint(Context& ctx);
// Ends every elevator ride at once (the environment menu's Move).
void resetpanels(Context& ctx);
// A movement event with its main code and up to two further codes (-1: none).
void triggercheck(Context& ctx, int64_t code, int64_t extra1, int64_t extra2);
// Moves the listening camera one tile; 0, or -1 when refused.
int cameramove(Context& ctx, int direction);
// The spoken inventory: every entry's description and count, or "no items.".
std::string inventoryreport(Context& ctx);

}  // namespace ambiora
