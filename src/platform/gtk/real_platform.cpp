/*
 * Builds the desktop services in the order the header declares them and gathers them in one
 * Platform: GTK must be up before the window, and the window before the shell and braille display.
 */
#include "platform/gtk/real_platform.h"

#ifdef AMBIORA_HAVE_BRLAPI
#include "platform/braille/brlapi_display.h"
#endif

namespace ambiora {

GtkRuntime::GtkRuntime() {
  if (!gtk_init_check(nullptr, nullptr)) throw GtkUnavailable("Cannot open the display.");
}

namespace {

std::unique_ptr<AudioOutput> checked(std::unique_ptr<AudioOutput> audio) {
  // Stopped here because the Platform is later built from *audio, which needs an object.
  if (!audio) throw std::invalid_argument("RealPlatform needs an audio output");
  return audio;
}

std::unique_ptr<BrailleDisplay> make_braille(GtkWindowBackend& window) {
#ifdef AMBIORA_HAVE_BRLAPI
  auto display = std::make_unique<BrlapiDisplay>();
  // The callback reports only changes, so the present state is handed over first.
  display->set_active(window.foreground());
  window.on_active = [raw = display.get()](bool active) { raw->set_active(active); };
  return display;
#else
  return std::make_unique<NoBrailleDisplay>();  // built without BrlAPI
#endif
}

}  // namespace

RealPlatform::RealPlatform(const AudioFactory& make_audio, std::filesystem::path program_dir)
    : audio(checked(make_audio())),
      shell(window.gtk_window(), std::move(program_dir)),
      braille(make_braille(window)),
      platform_{clock, window, reader, *audio, shell, http, *braille} {
  reader.load();
}

RealPlatform::~RealPlatform() {
  // The display goes before the window: the window must no longer tell it anything.
  window.on_active = nullptr;
}

}  // namespace ambiora
