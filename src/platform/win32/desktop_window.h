#pragma once
// The main window on Win32: events, focus, the keyboard by scan code, and the read-only text
// field of text mode.
//
// The text field is a standard single-line EDIT named by the label before it ("Ambiora
// speech"), so that every screen reader reads its name, its text and its read-only state
// through the edit control's usual interfaces (MSAA, UI Automation, WM_GETTEXT). A new text is
// also set as the field's accessible description with a description-change event: screen
// readers say a change of the focused control's description whatever caused it, where a text
// that no key typed would go unsaid.
//
// Keys are read from WM_KEYDOWN and WM_KEYUP before anything else sees them, so typing never
// edits the field; system combinations (Alt+F4, Alt+Tab, Alt+Space) stay the system's, except
// that Alt or F10 alone does not open the window menu, whose modal loop would stop the program
// until Escape.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/key_latch.h"
#include "platform/platform.h"
#include "platform/version_text.h"
#include "platform/win32/desktop_announcer.h"

struct IAccPropServices;

namespace ambiora {

// The physical key code of a key message: the scan code of lParam bits 16-23, plus 128 for an
// extended key (bit 24); 0 when there is none.
int key_code_from_key_message(LPARAM lparam);

// The accessible name of the text field.
inline constexpr wchar_t kTextFieldName[] = L"Ambiora speech";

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

  // Hands text to the running screen reader from this window (see UiaAnnouncer); false when it
  // reached nobody.
  bool announce(std::string_view text, bool interrupt);
  bool can_announce() const { return announcer_ && announcer_->available(); }

  HWND handle() const { return window_; }
  HWND text_field() const { return field_; }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Keys go to the latch, never to the text field; system keys still reach the system.
  bool take_key_message(const MSG& msg);
  void on_destroyed();

  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND field_ = nullptr;
  std::unique_ptr<UiaAnnouncer> announcer_;
  // The field's annotations (its description); null where the system offers none.
  IAccPropServices* annotations_ = nullptr;
  bool com_ready_ = false;
  bool timer_period_set_ = false;
  // What the field last told the screen reader (see set_text_field).
  std::wstring announced_;
  KeyLatch latch_;
  bool close_requested_ = false;
};

}  // namespace ambiora
