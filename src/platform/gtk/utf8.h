#pragma once
// GTK takes only valid UTF-8; texts from files may not be.
#include <glib.h>

#include <string>
#include <string_view>

namespace ambiora {

inline std::string valid_utf8(std::string_view text) {
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace ambiora
