/*
 * Takes the world back to an empty map with default settings. The player's motion and the
 * environment sounds are stopped first, then tiles, zones and object records are emptied, and last
 * come the default sounds, heights, times and switches.
 */
#include "game/reset.h"

#include "app/context.h"
#include "objects/belts.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/panels.h"
#include "objects/ramb.h"
#include "objects/signs.h"
#include "objects/timers.h"
#include "objects/travelpoints.h"
#include "objects/triggers.h"

namespace ambiora {

void clearcheckpoints(Context& ctx) {
  Player& p = ctx.world.player;
  ctx.world.records.checkpoints.clear();
  // Map coordinates start at 0, so -1 cannot be taken for a real respawn tile.
  p.respawnx = p.respawny = p.respawnz = -1;
  p.respawnsound.clear();
}

void resetenvironment(Context& ctx) {
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  Records& r = w.records;

  p.x = p.y = p.z = 0;
  p.jumping = p.falling = p.intransit = 0;
  p.falldistance = 0;
  p.risecount = 0;
  s.starting_health = 0;
  p.health = 0;
  p.rising = 0;

  ctx.pools.poolclear(0);

  s.walktime = 240;
  ctx.game.runinterval = 200;
  // Limits are inclusive, so until new ones are set column 0, row 0 is the only place inside the
  // map.
  s.maxx = s.maxy = s.maxz = 0;
  // Emptied directly, without announce_zone, so no leaving message is spoken.
  p.zonename.clear();

  w.tiles.clear();
  w.zones.clear();
  clearcheckpoints(ctx);
  cleartriggers(ctx);
  clearitems(ctx);
  clearsigns(ctx);
  cleardoors(ctx);
  r.walkspeeds.clear();
  r.tilespeeds.clear();
  clearpanels(ctx);
  cleartravelpoints(ctx);
  clearramb(ctx);
  clearbelts(ctx);
  clearhazards(ctx);
  cleartimers(ctx);

  s.jumpsound = "jump.ogg";
  s.fallsound = "fall.ogg";
  s.signsound = "sign.ogg";
  s.signpress = "signpress.ogg";
  s.extension = ".ogg";
  s.airsound = "cameraair.ogg";
  s.camerahazardsound = "camerahazard.ogg";
  s.wallsound = "wall";

  s.jumpheight = 5;
  s.envjumpheight = 5;
  s.envwalktime = 240;
  ctx.game.airinterval = 120;
  s.hardlandtiles = 10;
  s.coords = 1;
  s.place = 1;
  p.facing = 0;
  s.runtime = 120;
  s.airtime = 180;
  s.basewalktime = 240;
  s.camera = 1;
  s.canjump = 1;
  // The package name is lost here; a caller that still needs it has to copy it beforehand.
  w.currentpackage.clear();
  s.camwalls = 1;
  s.spywalls = 1;
  s.echo = 1;
  // Keeps a step made on the old map from echoing in the new one.
  p.echopending = 0;
  s.spy = 1;
  p.bumped = 0;
  s.spytiles = s.spyzones = s.spysigns = s.spydoors = s.spypoints = 1;

  ctx.pools.poolpackage(0, "");
  ctx.pools.setsteps(0, 22, 1, 6);
  w.currentmapfile = "environment.txt";
}

}  // namespace ambiora
