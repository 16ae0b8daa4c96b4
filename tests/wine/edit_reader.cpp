// edit_reader TITLE: reads the text field of the window whose title starts with TITLE from
// outside its process, the ways a screen reader reads it: the window's text (WM_GETTEXT), the
// focus of the window's thread, and the field's accessible object (name, value, read-only and
// focused states). Prints one "key=value" line each, in UTF-8; exit code 1 when there is no such
// window, 2 when it has no text field.
#include <windows.h>
// windows.h first: the accessibility header builds on it.
#include <oleacc.h>

#include <cstdio>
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: edit_reader TITLE\n");
    return 64;
  }
  Search search{argv[1]};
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
