#pragma once
// Text on the Windows clipboard.
#include <windows.h>

#include <string_view>

namespace ambiora {

// Puts text (UTF-8) on the clipboard as Unicode text, owned by owner (a window of the calling
// thread: the system refuses data from a clipboard opened without one). False when it could
// not. The text stays there after the program ends.
bool put_on_clipboard(HWND owner, std::string_view text);

}  // namespace ambiora
