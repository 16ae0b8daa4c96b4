// The reference for the program's idle cost: the same window and the same sound output (the
// device opened with as many voices as the program's pools), doing nothing in GTK's own main
// loop, which sleeps until an event comes. The idle benchmark measures the program against it.
#include <gtk/gtk.h>

#include "audio/pool_setup.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/real_platform.h"
#include "platform/openal/openal_audio.h"
#include "platform/wall_clock.h"

int main() {
  ambiora::GtkRuntime gtk;
  ambiora::WallClock clock;
  ambiora::GtkWindowBackend window;
  window.set_title("Idle reference");
  const auto audio = ambiora::make_openal_audio(clock, ambiora::kPoolVoices);
  gtk_main();
  return 0;
}
