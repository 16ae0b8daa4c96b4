/*
 * Places UTF-8 text on the Windows clipboard as a movable block of zero-terminated wide
 * characters.
 */
#include "platform/win32/clipboard.h"

#include <cstring>
#include <string>

#include "platform/win32/wide.h"

namespace ambiora {

bool put_on_clipboard(HWND owner, std::string_view text) {
  const std::wstring wide = wide_from_utf8(text);
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  // Ten failed attempts, each followed by 20 ms of sleep, block the caller for about 200 ms.
  for (int attempt = 0; attempt < 10 && !(opened = OpenClipboard(owner)); ++attempt) Sleep(20);
  if (!opened) return false;
  bool placed = false;
  if (EmptyClipboard()) {
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* target = GlobalLock(memory)) {
        std::memcpy(target, wide.c_str(), bytes);
        GlobalUnlock(memory);
        placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      // Once SetClipboardData succeeds the system owns the block, so it is freed only when the
      // handover failed.
      if (!placed) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return placed;
}

}  // namespace ambiora
