/*
 * Shows the settings as rows that cannot be chosen, only adjusted in place. A callback set on the
 * shared menu receives the row and the direction, applies the change through the sound option
 * functions, rewrites the row's text and speaks the result. Volume and spatial rows then play a
 * sample. Leaving the menu by any means leads back to the main menu.
 */
#include "app/options_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/sound_options.h"

namespace ambiora {
namespace {

// Where the spatial mode's sample plays: ahead and to the right, so the mode is heard at work.
constexpr Tile kSampleSpot{3, 2, 0};

void play_spatial_sample(Context& ctx) {
  ctx.pools.play_3d(kInterfacePool, {.file = "envvolume.ogg"},
                    {.listener = {0, 0, 0}, .source = kSampleSpot});
}

}  // namespace

Next options_menu(Context& ctx) {
  Menu& menu = ctx.menu;
  menu.clear();
  const Preferences& p = ctx.preferences;
  menu.add_item(volume_text(VolumeGroup::Environment, p.environment_volume_db), "environment",
                Selectable::No);
  menu.add_item(volume_text(VolumeGroup::Interface, p.interface_volume_db), "interface",
                Selectable::No);
  menu.add_item(spatial_mode_item(p.hrtf), "spatial", Selectable::No);
  menu.add_item(braille_item(p.braille), "braille", Selectable::No);
  // Fetched once, so the order that steps move through stays the same during this visit.
  const std::vector<std::string> modes = spatial_modes(ctx);

  // The callback refers to locals of this function, so it must not outlive the call.
  menu.set_adjust([&](int position, int step) {
    const std::string id = menu.item(position).id;
    std::string said;
    if (id == "environment" || id == "interface") {
      const VolumeGroup group =
          id == "environment" ? VolumeGroup::Environment : VolumeGroup::Interface;
      // The change comes first, so the row's text below is built from the stored new value.
      said = change_volume(ctx, group, step);
      menu.set_text(position, volume_text(group, group == VolumeGroup::Environment
                                                     ? ctx.preferences.environment_volume_db
                                                     : ctx.preferences.interface_volume_db));
      ctx.speak(said);
      play_volume_sample(ctx, group);
      return;
    }
    if (id == "spatial") {
      auto at = std::find(modes.begin(), modes.end(), ctx.preferences.hrtf);
      // A current mode that is not in the list counts as position 0.
      const int index = at == modes.end() ? 0 : int(at - modes.begin());
      // The ends do not wrap: with three modes, a step of 1 from index 2 gives 3, clamped back to
      // 2. Nothing is changed then, and the current mode is spoken again.
      const int wanted = std::clamp(index + step, 0, int(modes.size()) - 1);
      said = wanted == index ? spatial_mode_item(ctx.preferences.hrtf)
                             : change_spatial_mode(ctx, modes[size_t(wanted)]);
      menu.set_text(position, spatial_mode_item(ctx.preferences.hrtf));
      ctx.speak(said);
      play_spatial_sample(ctx);
      return;
    }
    // The remaining row is braille. It has two states, so either direction flips it and step is
    // not looked at.
    said = change_braille(ctx, !ctx.preferences.braille);
    menu.set_text(position, braille_item(ctx.preferences.braille));
    ctx.speak(said);
  });
  menu.run(ctx, "Options", "menuclick3.ogg", "");
  // Removes the callback before the locals it refers to go away, and before another screen uses
  // the same menu.
  menu.set_adjust(nullptr);
  return ToMainMenu{};
}

}  // namespace ambiora
