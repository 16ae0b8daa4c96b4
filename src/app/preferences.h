#pragma once
// What the player chooses in the Options menu and with the game's volume keys. Keys of the
// settings file: EnvironmentVolume and InterfaceVolume (whole decibels), SpatialMode ("Stereo
// pan", or "HRTF: " and the set's name), Braille (1 or 0).
#include <string>

namespace ambiora {

struct Preferences {
  static constexpr int kQuietestDb = -40, kLoudestDb = 10, kStepDb = 2;
  int environment_volume_db = 0;
  int interface_volume_db = 0;
  std::string hrtf;  // the chosen HRTF set; "" for the stereo pan
  bool braille = true;
};

}  // namespace ambiora
