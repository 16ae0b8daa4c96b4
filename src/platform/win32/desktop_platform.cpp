/*
 * Builds the desktop services in the order the class declares them, so the window exists before
 * the shell takes its handle, and then starts loading speech.
 */
#include "platform/win32/desktop_platform.h"

#include <stdexcept>

namespace ambiora {
namespace {

std::unique_ptr<AudioOutput> checked(std::unique_ptr<AudioOutput> audio) {
  // The platform_ initializer dereferences this pointer, so a null one must end construction here.
  if (!audio) throw std::invalid_argument("RealPlatform needs an audio output");
  return audio;
}

}  // namespace

RealPlatform::RealPlatform(const AudioFactory& make_audio, std::filesystem::path program_dir)
    : audio(checked(make_audio())),
      shell(window.handle(), std::move(program_dir)),
      platform_{clock, window, reader, *audio, shell, http, braille} {
  reader.load();
}

}  // namespace ambiora
