#include "platform/win32/desktop_window.h"

#include "platform/win32/wide.h"

namespace ambiora {
namespace {

constexpr wchar_t kWindowClass[] = L"AmbioraWindow";
constexpr int kFieldX = 0, kFieldY = 30, kFieldWidth = 200, kFieldHeight = 20;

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

}  // namespace

int key_code_from_key_message(LPARAM lparam) {
  const int scan = int((lparam >> 16) & 0xFF);
  if (scan == 0) return 0;
  return (lparam & (LPARAM(1) << 24)) ? scan + 128 : scan;
}

Win32Window::Win32Window() {
  register_window_class(window_procedure);
  window_ = CreateWindowExW(0, kWindowClass, wide_from_utf8(version_text()).c_str(),
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

Win32Window::~Win32Window() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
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
      case WM_DESTROY:
        self->field_ = nullptr;
        self->window_ = nullptr;
        self->latch_.release_all();
        self->close_requested_ = true;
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
  field_ = CreateWindowExW(
      0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, kFieldX,
      kFieldY, kFieldWidth, kFieldHeight, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void Win32Window::destroy_text_field() {
  if (!field_) return;
  DestroyWindow(field_);
  field_ = nullptr;
}

void Win32Window::set_text_field(std::string_view text) {
  if (field_) SetWindowTextW(field_, wide_from_utf8(text).c_str());
}

void Win32Window::focus_text_field() {
  if (field_) SetFocus(field_);
}

}  // namespace ambiora
