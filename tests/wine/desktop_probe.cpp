// desktop_probe: looks at the desktop from outside the program under test, the ways a screen
// reader or another program would.
//   desktop_probe field TITLE      the text field of the window whose title starts with TITLE:
//                                  its text (WM_GETTEXT), whether it has its thread's focus, and
//                                  its accessible object (name, value, read-only, focused), one
//                                  "key=value" line each; exit code 1 without such a window, 2
//                                  when it has no text field
//   desktop_probe texts TITLE      the texts of the window titled exactly TITLE and of its
//                                  controls, one a line (a message box: its text, its buttons)
//   desktop_probe close TITLE      asks the window titled exactly TITLE to close, as its close
//                                  button or Alt+F4 does
//   desktop_probe clipboard        prints the clipboard's text (exit code 1 when it has none)
//   desktop_probe set-clipboard T  puts T on the clipboard
//   desktop_probe screen-reader on|off   sets the system's screen-reader flag, as screen
//                                  readers do while they run
// Everything printed is UTF-8.
#include <windows.h>
// windows.h first: the accessibility header builds on it.
#include <fcntl.h>
#include <io.h>
#include <oleacc.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Search {
  std::wstring prefix;
  HWND found = nullptr;
};

BOOL CALLBACK match_title(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  wchar_t title[512] = {};
  GetWindowTextW(window, title, 512);
  if (std::wstring(title).rfind(search->prefix, 0) == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::wstring window_text(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(size_t(length) + 1, L'\0');
  const LRESULT got = SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
  text.resize(size_t(got));
  return text;
}

void print(const char* key, const std::wstring& value) {
  std::printf("%s=%s\n", key, utf8(value).c_str());
}

std::wstring take(BSTR text) {
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

int read_field(const wchar_t* title) {
  Search search{title};
  EnumWindows(match_title, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 1;
  print("title", window_text(search.found));
  const HWND field = FindWindowExW(search.found, nullptr, L"EDIT", nullptr);
  if (!field) return 2;
  print("text", window_text(field));
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  const DWORD owner = GetWindowThreadProcessId(search.found, nullptr);
  std::printf("focused=%d\n", GetGUIThreadInfo(owner, &thread) && thread.hwndFocus == field);
  std::printf("readonly=%d\n", (GetWindowLongW(field, GWL_STYLE) & ES_READONLY) != 0);

  CoInitialize(nullptr);
  IAccessible* accessible = nullptr;
  const HRESULT found = AccessibleObjectFromWindow(
      field, DWORD(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(&accessible));
  if (FAILED(found)) std::printf("accessible_error=0x%08lx\n", static_cast<unsigned long>(found));
  if (SUCCEEDED(found)) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (SUCCEEDED(accessible->get_accName(self, &text))) print("accessible_name", take(text));
    text = nullptr;
    if (SUCCEEDED(accessible->get_accValue(self, &text))) print("accessible_value", take(text));
    VARIANT state;
    VariantInit(&state);
    if (SUCCEEDED(accessible->get_accState(self, &state)) && state.vt == VT_I4) {
      std::printf("accessible_readonly=%d\n", (state.lVal & STATE_SYSTEM_READONLY) != 0);
      std::printf("accessible_focused=%d\n", (state.lVal & STATE_SYSTEM_FOCUSED) != 0);
    }
    accessible->Release();
  }
  CoUninitialize();
  return 0;
}

BOOL CALLBACK print_text(HWND window, LPARAM) {
  const std::wstring text = window_text(window);
  if (!text.empty()) print("text", text);
  return TRUE;
}

int read_texts(const wchar_t* title) {
  const HWND window = FindWindowW(nullptr, title);
  if (!window) return 1;
  print("title", window_text(window));
  EnumChildWindows(window, print_text, 0);
  return 0;
}

int read_clipboard() {
  if (!OpenClipboard(nullptr)) return 2;
  int status = 1;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      std::fputs(utf8(text).c_str(), stdout);
      GlobalUnlock(data);
      status = 0;
    }
  }
  CloseClipboard();
  return status;
}

int write_clipboard(const std::wstring& text) {
  // The system keeps no data from a clipboard opened without a window.
  const HWND owner =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!OpenClipboard(owner)) return 2;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  DestroyWindow(owner);
  return placed ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The bytes as they are: no line feed becomes a carriage return and a line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"field" && argc == 3) return read_field(argv[2]);
  if (command == L"texts" && argc == 3) return read_texts(argv[2]);
  if (command == L"close" && argc == 3) {
    const HWND window = FindWindowW(nullptr, argv[2]);
    return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (command == L"clipboard" && argc == 2) return read_clipboard();
  if (command == L"set-clipboard" && argc == 3) return write_clipboard(argv[2]);
  if (command == L"screen-reader" && argc == 3) {
    const BOOL on = std::wstring(argv[2]) == L"on";
    return SystemParametersInfoW(SPI_SETSCREENREADER, on, nullptr, SPIF_SENDCHANGE) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: desktop_probe field TITLE | texts TITLE | close TITLE | clipboard | "
               "set-clipboard TEXT | screen-reader on|off\n");
  return 64;
}
