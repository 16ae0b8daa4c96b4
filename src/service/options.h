#pragma once
// The service's command line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ambiora {

struct ServiceOptions {
  std::filesystem::path packages_dir;  // published packages: the catalogue and the downloads
  std::filesystem::path incoming_dir;  // uploads waiting for the operator
  std::filesystem::path db_path;       // SQLite database: run counts and the upload record
  std::string listen_host = "127.0.0.1";
  int listen_port = 8443;  // 0: any free port (the one taken is printed)
  std::filesystem::path cert_path;
  std::filesystem::path key_path;
  bool plain = false;  // plain HTTP, for a reverse proxy that does TLS
  uint64_t max_upload = 256ull << 20;
  bool publish_uploads = false;
  int threads = 64;
  int request_timeout = 30;  // seconds, before the allowance for large transfers
};

enum class OptionsOutcome { Run, Help, Error };

struct ParsedOptions {
  OptionsOutcome outcome = OptionsOutcome::Error;
  ServiceOptions options;
  std::string error;  // what was wrong, for OptionsOutcome::Error
};

ParsedOptions parse_service_options(const std::vector<std::string>& args);
// One line: how the program is called.
std::string service_usage();
// Every option and what it does.
std::string service_help();

}  // namespace ambiora
