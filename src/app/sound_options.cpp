/*
 * Carries the player's sound choices from the preferences to the sound pools and the speech
 * output, and builds the sentence that reports each change. The change functions share one path:
 * update ctx.preferences, apply the value at once, then save and append any failure to the text.
 * apply_preferences serves the start instead: it needs the pools created and the settings loaded,
 * and it saves nothing.
 */
#include "app/sound_options.h"

#include <algorithm>

#include "app/context.h"
#include "app/settings.h"

namespace ambiora {
namespace {

// Gives a reference, so change_volume writes straight into the preferences that save() then
// stores.
int& volume_of(Context& ctx, VolumeGroup group) {
  return group == VolumeGroup::Environment ? ctx.preferences.environment_volume_db
                                           : ctx.preferences.interface_volume_db;
}

int pool_of(VolumeGroup group) {
  return group == VolumeGroup::Environment ? kEnvironmentPool : kInterfacePool;
}

// Saves the preferences; what to add to the text said when they cannot be kept.
std::string save(Context& ctx) {
  // The text starts with a space because callers append it to a finished sentence; a successful
  // save adds nothing.
  FileStatus saved = save_settings(ctx);
  if (saved) return {};
  return " It holds until Ambiora ends: " + settings_path(ctx).filename().string() +
         " cannot be written (" + saved.reason() + ").";
}

std::string unusable(std::string_view hrtf) {
  return "The HRTF set " + std::string(hrtf) +
         " cannot be used here. Sounds are placed by "
         "stereo pan.";
}

}  // namespace

std::string volume_text(VolumeGroup group, int decibels) {
  std::string text =
      group == VolumeGroup::Environment ? "Environment volume " : "Interface volume ";
  // A true minus sign: screen readers say it as minus, never as a dash.
  if (decibels < 0)
    text += "\u2212" + std::to_string(-decibels);
  else if (decibels > 0)
    text += "+" + std::to_string(decibels);
  else
    text += "0";
  return text + " dB";
}

std::string spatial_mode_item(std::string_view hrtf) {
  return "Spatial mode: " + spatial_mode_text(hrtf);
}

std::string braille_item(bool on) {
  return on ? "Braille: on" : "Braille: off";
}

std::string apply_preferences(Context& ctx) {
  const Preferences& p = ctx.preferences;
  ctx.pools.set_volume(kEnvironmentPool, float(p.environment_volume_db));
  ctx.pools.set_volume(kInterfacePool, float(p.interface_volume_db));
  ctx.speech.set_braille(p.braille);
  if (p.hrtf.empty()) return {};
  if (ctx.pools.use_hrtf(p.hrtf) == p.hrtf) return {};
  return unusable(p.hrtf);
}

std::string change_volume(Context& ctx, VolumeGroup group, int steps) {
  int& db = volume_of(ctx, group);
  // With steps of 2 dB, one step up from 9 would give 11 and is held at 10.
  db = std::clamp(db + steps * Preferences::kStepDb, Preferences::kQuietestDb,
                  Preferences::kLoudestDb);
  ctx.pools.set_volume(pool_of(group), float(db));
  return volume_text(group, db) + save(ctx);
}

void play_volume_sample(Context& ctx, VolumeGroup group) {
  if (group == VolumeGroup::Interface) {
    ctx.pools.play(kInterfacePool, {.file = "volume.ogg"});
    return;
  }
  // Heard at the environment's volume although the interface sounds play it.
  const float environment = float(ctx.preferences.environment_volume_db);
  // The pool's own volume is taken off first: environment -6 and interface +4 give -10, which the
  // pool raises back to -6.
  ctx.pools.play(kInterfacePool, {.file = "envvolume.ogg",
                                  .volume = environment - ctx.pools.volume(kInterfacePool)});
}

std::vector<std::string> spatial_modes(Context& ctx) {
  std::vector<std::string> modes{""};
  // Empty names are dropped because "" already stands for the stereo pan at the front.
  for (std::string& set : ctx.platform.audio.hrtf_sets())
    if (!set.empty()) modes.push_back(std::move(set));
  return modes;
}

std::string change_spatial_mode(Context& ctx, std::string_view hrtf) {
  const std::string in_use = ctx.pools.use_hrtf(hrtf);
  // Stores the mode really in use, so a set that was refused is not kept as the choice.
  ctx.preferences.hrtf = in_use;
  return (in_use == hrtf ? spatial_mode_item(in_use) : unusable(hrtf)) + save(ctx);
}

std::string change_braille(Context& ctx, bool on) {
  ctx.preferences.braille = on;
  ctx.speech.set_braille(on);
  return braille_item(on) + save(ctx);
}

}  // namespace ambiora
