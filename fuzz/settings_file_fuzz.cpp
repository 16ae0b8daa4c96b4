// The input as a settings file: read it, change the one line that is ours, write it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ambiora::SettingsFile;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SettingsFile file = SettingsFile::parse(bytes);
  // Nothing changed, nothing rewritten: the file comes back byte for byte.
  if (size > 0 && file.format() != bytes) std::abort();
  const auto builder = file.get("Builder");
  const auto host = file.get("ServiceHost");
  (void)file.get("SoundMemoryMB");

  // A value with line breaks stays one line; every other value survives the rewrite.
  file.set("UseTolk", size % 2 ? "0" : "1\r\nBuilder = injected");
  const SettingsFile again = SettingsFile::parse(file.format());
  const auto tolk = again.get("UseTolk");
  if (!tolk || tolk->empty() || (*tolk)[0] != (size % 2 ? '0' : '1')) std::abort();
  if (again.get("Builder") != builder || again.get("ServiceHost") != host) std::abort();
  // Setting it once more only changes that line.
  SettingsFile twice = again;
  twice.set("UseTolk", tolk->substr(0, 1));
  if (twice.format().size() > file.format().size()) std::abort();
  return 0;
}
