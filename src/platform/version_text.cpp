/*
 * Joins the version and build date into a new string per call.
 */
#include "platform/version_text.h"

#include "build_date.h"

namespace ambiora {

std::string version_text() {
  return std::string("Ambiora ") + AMBIORA_VERSION + " (" + AMBIORA_BUILD_DATE + ")";
}

}  // namespace ambiora
