#pragma once
// The main window on GTK 3: events, focus, the keyboard by physical key, and the text field of
// text mode. Needs gtk_init (see GtkRuntime in real_platform.h) before it is made.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_latch.h"
#include "platform/platform.h"
#include "platform/version_text.h"

namespace ambiora {

class GtkWindowBackend : public Window {
 public:
  GtkWindowBackend();
  ~GtkWindowBackend() override;
  GtkWindowBackend(const GtkWindowBackend&) = delete;
  GtkWindowBackend& operator=(const GtkWindowBackend&) = delete;

  bool wait_event(int timeout_ms) override;
  bool close_requested() const override { return close_requested_; }
  bool foreground() const override;
  KeySnapshot take_key_snapshot() override { return latch_.take(); }
  void hide() override;
  void show_and_raise() override;
  void set_title(std::string_view title) override;
  bool has_text_field() const override { return entry_ != nullptr; }
  void create_text_field() override;
  void destroy_text_field() override;
  void set_text_field(std::string_view text) override;
  void focus_text_field() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  // Told whenever the window becomes the active one or stops being it.
  std::function<void(bool active)> on_active;

 private:
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroyed(GtkWidget*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);

  // The X display, while its errors are trapped for the window's life (see the constructor).
  GdkDisplay* trapped_display_ = nullptr;
  bool destroyed_ = false;  // the window was destroyed from outside
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* entry_ = nullptr;
  // What the field last told the screen reader (see set_text_field).
  std::string announced_;
  KeyLatch latch_;
  std::vector<GPollFD> poll_fds_ = std::vector<GPollFD>(16);
  bool close_requested_ = false;
  uint64_t events_ = 0;  // window events handled so far
};

}  // namespace ambiora
