#pragma once
// Settings of the implementation (not of an environment): where things are and who we talk to.
// Each has a default; the settings file may override them.
#include <cstdint>
#include <string>

#include "package/package.h"

namespace ambiora {

struct AppConfig {
  // The external map builder: a program name looked up next to Ambiora, then on the PATH.
  std::string builder = "builder";
  // The online service's host name, optionally with ":port" (catalogue, run report, upload
  // page). Empty: there is no service, and nothing is sent anywhere.
  std::string service_host;
  // A PEM file whose certificates alone are trusted for HTTPS; empty means the system's store.
  std::string ca_bundle;
  // The program identifier the run report sends to the service.
  std::string program_id = "Ambiora";
  // How much memory decoded sounds may take together, in megabytes (SoundMemoryMB).
  int64_t sound_memory_mb = 512;
  PackageKey package_key = PackageKey::defaults();
};

}  // namespace ambiora
