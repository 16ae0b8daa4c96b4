#pragma once
// The player's sound choices at work: the volumes of the environment's and the interface's
// sounds, the spatial mode (the stereo pan, or an HRTF set of the audio output) and braille.
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

class Context;

enum class VolumeGroup { Environment, Interface };

// "Environment volume −6 dB", "Interface volume +4 dB", "Environment volume 0 dB".
std::string volume_text(VolumeGroup group, int decibels);
// "Spatial mode: Stereo pan", "Spatial mode: HRTF: " and the set.
std::string spatial_mode_item(std::string_view hrtf);
// "Braille: on" or "Braille: off".
std::string braille_item(bool on);

// Puts the preferences read at start-up to work. A chosen HRTF set that cannot be used leaves
// the stereo pan; the text that says so is returned ("" when all is as chosen). The choice
// itself stays in the settings, for a start when the set is there again.
std::string apply_preferences(Context& ctx);
// Moves a volume by steps of 2 dB within -40..+10 dB, applies and saves it; the text saying the
// volume now.
std::string change_volume(Context& ctx, VolumeGroup group, int steps);
// Plays the group's sample sound at the group's volume (interface sounds play it).
void play_volume_sample(Context& ctx, VolumeGroup group);
// The spatial modes on offer, in order: "" (the stereo pan), then every HRTF set of the output.
std::vector<std::string> spatial_modes(Context& ctx);
// Uses the mode and saves it; the text to say: the mode now in use, and if the set asked for
// could not be used, that first.
std::string change_spatial_mode(Context& ctx, std::string_view hrtf);
// Turns braille on or off and saves it; the text saying so.
std::string change_braille(Context& ctx, bool on);

}  // namespace ambiora
