#pragma once
// The main window on Win32: events, focus, the keyboard by scan code, and the read-only text
// field of text mode (a screen reader reads it as the focused control).
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/key_latch.h"
#include "platform/platform.h"
#include "platform/version_text.h"

namespace ambiora {

// The physical key code of a key message: the scan code of lParam bits 16-23, plus 128 for an
// extended key (bit 24); 0 when there is none.
int key_code_from_key_message(LPARAM lparam);

class Win32Window : public Window {
 public:
  Win32Window();
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  bool wait_event(int timeout_ms) override;
  bool close_requested() const override { return close_requested_; }
  bool foreground() const override;
  KeySnapshot take_key_snapshot() override { return latch_.take(); }
  void hide() override;
  void show_and_raise() override;
  void set_title(std::string_view title) override;
  bool has_text_field() const override { return field_ != nullptr; }
  void create_text_field() override;
  void destroy_text_field() override;
  void set_text_field(std::string_view text) override;
  void focus_text_field() override;

  HWND handle() const { return window_; }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Keys go to the latch, never to the text field; system keys still reach the system.
  bool take_key_message(const MSG& msg);

  HWND window_ = nullptr;
  HWND field_ = nullptr;
  KeyLatch latch_;
  bool close_requested_ = false;
};

}  // namespace ambiora
