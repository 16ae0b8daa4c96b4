/*
 * Converts between UTF-8 and UTF-16 in two passes, the first measuring and the second filling a
 * string of that size.
 */
#include "platform/win32/wide.h"

#include <windows.h>

namespace ambiora {

std::wstring wide_from_utf8(std::string_view text) {
  // The Windows call treats a zero length as an error, so empty text returns early.
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  // A failed measurement gives an empty string.
  std::string out(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
  }
  return out;
}

}  // namespace ambiora
