// builder.exe for the tests: writes the arguments it was started with, and whether Ambiora's
// window was visible while it ran, to the file AMBIORA_FAKE_BUILDER_LOG names; then waits a
// moment, as a map builder in use would, and ends without changing the map.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL CALLBACK find_shown(HWND window, LPARAM found) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (std::wstring(title).rfind(L"Ambiora: ", 0) == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

bool ambiora_shown() {
  bool found = false;
  EnumWindows(find_shown, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* log = _wgetenv(L"AMBIORA_FAKE_BUILDER_LOG");
  if (!log) return 2;
  Sleep(500);  // the window is hidden right after the start
  const bool shown_at_start = ambiora_shown();
  Sleep(1000);
  FILE* out = _wfopen(log, L"wb");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s%ls", i > 1 ? " " : "", argv[i]);
  std::fprintf(out, "\nshown=%d\n", shown_at_start || ambiora_shown() ? 1 : 0);
  return std::fclose(out) == 0 ? 0 : 1;
}
