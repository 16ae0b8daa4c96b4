// The GTK window on a real X display: what happens when another client takes the window away.
// Xlib's macros (None, Bool, Status) would clash with names in gtest's headers: it comes last.
// clang-format off
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>

#include "platform/gtk/gtk_window.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
// clang-format on

namespace ambiora {
namespace {

bool x_display_present() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

// Destroys the window from another connection, as a window manager or xdotool would, then has
// GTK send a request on it before it has seen the window go: the request fails with BadWindow.
// The program is to shut down as for a close request, never through GDK's error handler (which
// ends it with exit code 1).
int destroy_from_outside_then_ask() {
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  GtkWindowBackend window;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  while (!gdk_window && std::chrono::steady_clock::now() < give_up) {
    window.wait_event(10);
    gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  }
  if (!gdk_window) return 4;
  gdk_display_sync(gdk_display_get_default());
  Display* other = XOpenDisplay(nullptr);
  if (!other) return 5;
  XDestroyWindow(other, GDK_WINDOW_XID(gdk_window));
  XSync(other, False);
  XCloseDisplay(other);
  window.set_title("Ambiora: after the window went");
  gdk_display_sync(gdk_display_get_default());
  while (!window.close_requested() && std::chrono::steady_clock::now() < give_up)
    window.wait_event(10);
  return window.close_requested() ? 0 : 6;
}

TEST(GtkWindow, DestroyedFromOutsideShutsDownAsIfClosed) {
  if (!x_display_present()) GTEST_SKIP() << "no X display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(destroy_from_outside_then_ask()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ambiora
