/*
 * Builds the desktop platform in the header's member order, so GTK is initialised before the
 * window exists and the window before the shell that takes its handle.
 */
#include "platform/gtk/real_platform.h"

namespace ambiora {

GtkRuntime::GtkRuntime() {
  if (!gtk_init_check(nullptr, nullptr)) throw GtkUnavailable("Cannot open the display.");
}

namespace {

// Throws from the initialiser list, before *audio is dereferenced for platform_.
std::unique_ptr<AudioOutput> checked(std::unique_ptr<AudioOutput> audio) {
  if (!audio) throw std::invalid_argument("RealPlatform needs an audio output");
  return audio;
}

}  // namespace

RealPlatform::RealPlatform(const AudioFactory& make_audio, std::filesystem::path program_dir)
    : audio(checked(make_audio())),
      shell(window.gtk_window(), std::move(program_dir)),
      platform_{clock, window, reader, *audio, shell, http} {
  reader.load();
}

}  // namespace ambiora
