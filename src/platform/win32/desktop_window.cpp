#include "platform/win32/desktop_window.h"

#include <mmsystem.h>
#include <objbase.h>
// initguid.h first: this file defines the annotation service's identifiers it uses.
#include <initguid.h>
#include <oleacc.h>

#include "platform/win32/wide.h"

namespace ambiora {
namespace {

constexpr wchar_t kWindowClass[] = L"AmbioraWindow";
constexpr int kFieldX = 0, kFieldY = 30, kFieldWidth = 200, kFieldHeight = 20;
constexpr int kLabelY = 8;

void register_window_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly when a second window registers it again
}

HWND create_child(const wchar_t* window_class, const wchar_t* text, DWORD style, int y,
                  HWND parent) {
  return CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, kFieldX, y,
                         kFieldWidth, kFieldHeight, parent, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

}  // namespace

int key_code_from_key_message(LPARAM lparam) {
  const int scan = int((lparam >> 16) & 0xFF);
  if (scan == 0) return 0;
  return (lparam & (LPARAM(1) << 24)) ? scan + 128 : scan;
}

Win32Window::Win32Window() {
  // The field's annotations are a COM service of this thread.
  com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // Every screen waits 1 ms per pass; the system's default timer ticks every 15.6 ms.
  timer_period_set_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  register_window_class(window_procedure);
  window_ = CreateWindowExW(0, kWindowClass, wide_from_utf8(version_text()).c_str(),
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  announcer_ = std::make_unique<UiaAnnouncer>(window_);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

Win32Window::~Win32Window() {
  destroy_text_field();
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    on_destroyed();
  }
  announcer_.reset();
  if (annotations_) annotations_->Release();
  if (timer_period_set_) timeEndPeriod(1);
  if (com_ready_) CoUninitialize();
}

void Win32Window::on_destroyed() {
  if (announcer_) announcer_->disconnect();
  field_ = nullptr;
  label_ = nullptr;
  window_ = nullptr;
  latch_.release_all();
  close_requested_ = true;
}

LRESULT CALLBACK Win32Window::window_procedure(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    switch (message) {
      case WM_CLOSE:
        // The program shuts itself down when it sees the request.
        self->close_requested_ = true;
        return 0;
      case WM_ACTIVATE:
        // Keys released while another window had the focus are never seen: release them all.
        if (LOWORD(wparam) == WA_INACTIVE) self->latch_.release_all();
        break;
      case WM_SETFOCUS:
        // Back from another window: the text field takes the focus again, so the screen reader
        // lands on it.
        if (self->field_) {
          SetFocus(self->field_);
          return 0;
        }
        break;
      case WM_SYSCOMMAND:
        // Alt or F10 alone (or Alt with a letter, which only beeps here) would enter the window
        // menu's modal loop; Alt+Space, Alt+F4 and the rest go on to the system.
        if ((wparam & 0xFFF0) == SC_KEYMENU && lparam != ' ') return 0;
        break;
      case WM_DESTROY:
        self->on_destroyed();
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::take_key_message(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
      if (int code = key_code_from_key_message(msg.lParam)) latch_.press(code);
      return true;
    case WM_KEYUP:
      if (int code = key_code_from_key_message(msg.lParam)) latch_.release(code);
      return true;
    case WM_SYSKEYUP:
      // Releases always count, so that no key stays down after a system combination.
      if (int code = key_code_from_key_message(msg.lParam)) latch_.release(code);
      return false;
    case WM_CHAR:
    case WM_DEADCHAR:
      return true;
  }
  return false;
}

bool Win32Window::wait_event(int timeout_ms) {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    const DWORD wait = timeout_ms < 0 ? INFINITE : DWORD(timeout_ms);
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  // Any message counts as an event: at worst the screen looks at its keys once more.
  bool handled = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    handled = true;
    if (msg.message == WM_QUIT) {
      close_requested_ = true;
      continue;
    }
    if (take_key_message(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return handled;
}

bool Win32Window::foreground() const {
  return window_ && GetForegroundWindow() == window_;
}

void Win32Window::hide() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

void Win32Window::show_and_raise() {
  if (!window_) return;
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void Win32Window::set_title(std::string_view title) {
  if (window_) SetWindowTextW(window_, wide_from_utf8(title).c_str());
}

void Win32Window::create_text_field() {
  if (field_ || !window_) return;
  // The label comes first: an edit control's accessible name is the text of the static
  // control created just before it.
  label_ = create_child(L"STATIC", kTextFieldName, SS_LEFT, kLabelY, window_);
  field_ = create_child(L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                        kFieldY, window_);
  if (!annotations_ && com_ready_) {
    CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                     reinterpret_cast<void**>(&annotations_));
  }
  if (annotations_ && field_) {
    annotations_->SetHwndPropStr(field_, DWORD(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                 kTextFieldName);
  }
  announced_.clear();
}

void Win32Window::destroy_text_field() {
  const HWND field = field_, label = label_;
  field_ = nullptr;
  label_ = nullptr;
  if (field) {
    if (annotations_) {
      MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
      annotations_->ClearHwndProps(field, DWORD(OBJID_CLIENT), CHILDID_SELF, properties, 2);
    }
    // The focus must not stay on a window that goes away.
    if (GetFocus() == field) SetFocus(window_);
    DestroyWindow(field);
  }
  if (label) DestroyWindow(label);
}

void Win32Window::set_text_field(std::string_view text) {
  if (!field_) return;
  const std::wstring wide = wide_from_utf8(text);
  SetWindowTextW(field_, wide.c_str());
  // A text equal to the last one gets a trailing blank in the description, so that it is a
  // change and is said again.
  std::wstring description = wide;
  if (!description.empty() && description == announced_) description += L' ';
  announced_ = description;
  if (annotations_) {
    annotations_->SetHwndPropStr(field_, DWORD(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                 description.c_str());
  }
  NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, field_, OBJID_CLIENT, CHILDID_SELF);
}

void Win32Window::focus_text_field() {
  if (field_) SetFocus(field_);
}

bool Win32Window::announce(std::string_view text, bool interrupt) {
  return announcer_ && announcer_->announce(text, interrupt);
}

}  // namespace ambiora
