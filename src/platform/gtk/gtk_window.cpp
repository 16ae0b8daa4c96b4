#include "platform/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>

#include "platform/gtk/keymap.h"
#include "platform/gtk/utf8.h"

namespace ambiora {

namespace {

// Modifiers that make a key combination the system's (window switching, closing and such).
constexpr guint kSystemModifiers = GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;

constexpr int kFieldX = 0, kFieldY = 30, kFieldWidth = 200, kFieldHeight = 20;

// The longest a wait lasts when the main loop has nothing to watch.
constexpr gint kLongestBlindWaitMs = 100;

}  // namespace

GtkWindowBackend::GtkWindowBackend() {
  // A window destroyed from outside (another client's XDestroyWindow) still has requests of
  // ours on their way, such as a pixmap to draw it; they fail with BadWindow or BadDrawable
  // before GTK has seen the window go, and GDK ends the program with exit code 1 on any error
  // no trap of its own expects. The program is to shut down as when its window is closed, so
  // the window's life runs inside a trap; GDK's own traps, nested in it, work as before.
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_error_trap_push(display);
    trapped_display_ = display;
  }
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), version_text().c_str());
  fixed_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  // Every key is taken at window level, before the focused widget sees it.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key_release), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
  gtk_widget_show_all(window_);
}

GtkWindowBackend::~GtkWindowBackend() {
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  // Let the display connection see the window go before the program moves on.
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
  if (!trapped_display_) return;
  // Waits for the answers to every request so far; the last error is what is left to tell.
  const gint error = gdk_x11_display_error_trap_pop(trapped_display_);
  const bool of_the_lost_window = destroyed_ && (error == BadWindow || error == BadDrawable);
  if (error != Success && !of_the_lost_window)
    std::fprintf(stderr, "Ambiora: the X server refused a request (error code %d).\n", error);
}

bool GtkWindowBackend::wait_event(int timeout_ms) {
  // One main-loop iteration by hand, so that the wait costs no timer source of its own: the
  // poll sleeps until a window event arrives, a source is due, or the timeout ends.
  // An event is one of the window's own: a key, the focus, the close request.
  const uint64_t events_before = events_;
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) {
    g_main_context_iteration(context, FALSE);
    return events_ != events_before;
  }
  gint max_priority = 0;
  g_main_context_prepare(context, &max_priority);
  gint source_timeout = -1;
  gint count = 0;
  while ((count = g_main_context_query(context, max_priority, &source_timeout, poll_fds_.data(),
                                       static_cast<gint>(poll_fds_.size()))) >
         static_cast<gint>(poll_fds_.size()))
    poll_fds_.resize(static_cast<size_t>(count));
  gint wait_ms = timeout_ms < 0 ? -1 : timeout_ms;
  if (source_timeout >= 0 && (wait_ms < 0 || source_timeout < wait_ms)) wait_ms = source_timeout;
  // Nothing to watch at all (the display gone): a wait for an event alone would never end.
  if (count == 0 && wait_ms < 0) wait_ms = kLongestBlindWaitMs;
  if (count > 0 || wait_ms != 0) g_poll(poll_fds_.data(), static_cast<guint>(count), wait_ms);
  if (g_main_context_check(context, max_priority, poll_fds_.data(), count))
    g_main_context_dispatch(context);
  g_main_context_release(context);
  return events_ != events_before;
}

bool GtkWindowBackend::foreground() const {
  return gtk_window_is_active(GTK_WINDOW(window_));
}

void GtkWindowBackend::hide() {
  gtk_widget_hide(window_);
}

void GtkWindowBackend::show_and_raise() {
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkWindowBackend::set_title(std::string_view title) {
  gtk_window_set_title(GTK_WINDOW(window_), valid_utf8(title).c_str());
}

void GtkWindowBackend::create_text_field() {
  if (entry_ || !fixed_) return;
  entry_ = gtk_entry_new();
  // Read by the screen reader, never changed by typing: keys are caught at window level, and
  // the field is not editable anyway.
  gtk_editable_set_editable(GTK_EDITABLE(entry_), FALSE);
  gtk_widget_set_can_focus(entry_, TRUE);
  gtk_widget_set_size_request(entry_, kFieldWidth, kFieldHeight);
  gtk_fixed_put(GTK_FIXED(fixed_), entry_, kFieldX, kFieldY);
  gtk_widget_show(entry_);
  atk_object_set_name(gtk_widget_get_accessible(entry_), "Ambiora speech");
  announced_.clear();
}

void GtkWindowBackend::destroy_text_field() {
  if (!entry_) return;
  gtk_widget_destroy(entry_);
  entry_ = nullptr;
}

void GtkWindowBackend::set_text_field(std::string_view text) {
  if (!entry_) return;
  const std::string utf8 = valid_utf8(text);
  gtk_entry_set_text(GTK_ENTRY(entry_), utf8.c_str());
  // Screen readers say a text inserted into a field only when a key typed it; a new description
  // of the focused field they say whatever caused it (Orca does, after what it is saying). A
  // text equal to the last one gets a trailing blank, so that it is a change and is said again.
  std::string description = utf8;
  if (!description.empty() && description == announced_) description += ' ';
  announced_ = description;
  atk_object_set_description(gtk_widget_get_accessible(entry_), description.c_str());
}

void GtkWindowBackend::focus_text_field() {
  if (entry_) gtk_widget_grab_focus(entry_);
}

gboolean GtkWindowBackend::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->state & kSystemModifiers) return FALSE;
  auto* w = static_cast<GtkWindowBackend*>(self);
  int code = key_code_from_hardware(event->hardware_keycode);
  if (code > 0) w->latch_.press(code);
  ++w->events_;
  return TRUE;
}

gboolean GtkWindowBackend::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Releases always count, so that no key stays down after a system combination.
  auto* w = static_cast<GtkWindowBackend*>(self);
  int code = key_code_from_hardware(event->hardware_keycode);
  if (code > 0) w->latch_.release(code);
  ++w->events_;
  return (event->state & kSystemModifiers) ? FALSE : TRUE;
}

gboolean GtkWindowBackend::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The program shuts itself down when it sees the request.
  auto* w = static_cast<GtkWindowBackend*>(self);
  w->close_requested_ = true;
  ++w->events_;
  return TRUE;
}

void GtkWindowBackend::on_destroyed(GtkWidget*, gpointer self) {
  // The window was taken away from outside (its X window destroyed): its widgets are gone, and
  // a program without its window shuts down like one whose window was closed.
  auto* w = static_cast<GtkWindowBackend*>(self);
  w->destroyed_ = true;
  w->entry_ = nullptr;
  w->fixed_ = nullptr;
  w->latch_.release_all();
  w->close_requested_ = true;
  ++w->events_;
}

void GtkWindowBackend::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkWindowBackend*>(self);
  const bool active = gtk_window_is_active(GTK_WINDOW(w->window_));
  // Keys released while another window had the focus are never seen: release them all.
  if (!active) w->latch_.release_all();
  if (w->on_active) w->on_active(active);
  ++w->events_;
}

}  // namespace ambiora
