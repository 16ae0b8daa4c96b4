#include "game/object_hooks.h"

#include "app/context.h"

namespace ambiora {

void updatetimers(Context&) {}        // timers land with the timer objects
void updatedoors(Context&) {}         // door movement lands with the door objects
void updatehazards(Context&) {}       // hazards land with the hazard objects
void updatecheckpoints(Context&) {}   // checkpoints land with the checkpoint objects
void updateitems(Context&) {}         // item pick-up lands with the item objects
void updatetravelpoints(Context&) {}  // automatic travel lands with the travel point objects
void updatesigns(Context&) {}         // sign speech lands with the sign objects
void updateramb(Context&) {}          // random ambience lands with its objects
void updatebelts(Context&) {}         // conveyor belts land with the belt objects
void updatepanels(Context&) {}        // elevator rides land with the panel objects
void checkhealth(Context&) {}         // death and respawn land with the hazard objects
void usepanel(Context&) {}            // choosing a floor lands with the panel objects
void usedoor(Context&) {}             // opening by Enter lands with the door objects
void readsign(Context&) {}            // reading signs lands with the sign objects
void usetravelpoint(Context&) {}      // travel by Enter lands with the travel point objects
void resetpanels(Context&) {}         // ending rides lands with the panel objects
void triggercheck(Context&, int64_t, int64_t, int64_t) {}  // lands with the trigger objects
int cameramove(Context&, int) {
  return 0;
}  // lands with the camera objects

std::string inventoryreport(Context& ctx) {
  std::string text;
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    text += entry.description + ", you have " + std::to_string(entry.count) + ". ";
  return text.empty() ? std::string("no items.") : text;
}

}  // namespace ambiora
