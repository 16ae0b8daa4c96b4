// The GTK window on a real X display: what happens when another client takes the window away.
// Xlib's macros (None, Bool, Status) would clash with names in gtest's headers: it comes last.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>

#include "platform/gtk/gtk_window.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
// clang-format on

namespace ambiora {
namespace {

// Destroys the window from another connection, as a window manager or xdotool would, then has
// GTK send a request on it before it has seen the window go: the request fails with BadWindow.
// The program is to shut down as for a close request; were the error to reach GDK's own handler,
// it would end this test's process with exit code 1.
TEST(GtkWindow, DestroyedFromOutsideShutsDownAsIfClosed) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
  GtkWindowBackend window;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  while (!gdk_window && std::chrono::steady_clock::now() < give_up) {
    window.wait_event(10);
    gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  }
  ASSERT_NE(gdk_window, nullptr);
  gdk_display_sync(gdk_display_get_default());
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, GDK_WINDOW_XID(gdk_window));
  XSync(other, False);
  XCloseDisplay(other);
  window.set_title("Ambiora: after the window went");
  gdk_display_sync(gdk_display_get_default());
  while (!window.close_requested() && std::chrono::steady_clock::now() < give_up)
    window.wait_event(10);
  EXPECT_TRUE(window.close_requested());
}

}  // namespace
}  // namespace ambiora
