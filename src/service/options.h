#pragma once
// The service's command line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

struct ServiceOptions {
  std::filesystem::path packages_dir;  // published packages: the catalogue and the downloads
  std::filesystem::path incoming_dir;  // uploads waiting for the operator
  // The database of run counts and upload records: a SQLite file, or a PostgreSQL connection
  // URI ("postgresql://..." or "postgres://...").
  std::string db;
  std::string listen_host = "127.0.0.1";
  int listen_port = 8443;  // 0: any free port (the one taken is printed)
  std::filesystem::path cert_path;
  std::filesystem::path key_path;
  bool plain = false;  // plain HTTP, for a reverse proxy that does TLS
  uint64_t max_upload = 256ull << 20;
  bool publish_uploads = false;
  int threads = 64;
  int request_timeout = 30;       // seconds, before the allowance for large transfers
  uint64_t min_rate = 16 * 1024;  // bytes per second a transfer must keep up
  int client_connections = 16;    // connections from one client address at a time
  int client_uploads = 2;         // uploads from one client address at a time
  int max_connections = 0;        // open connections in all; 0: as many as descriptors allow
  std::vector<std::string> trusted_proxies;  // addresses whose X-Real-IP names the client
  // The folder uploads are written to: at most this many bytes and files of uploads, and
  // uploads stop while the file system has less than min_free bytes free.
  uint64_t upload_quota = 10ull << 30;
  int upload_files = 1000;
  uint64_t min_free = 1ull << 30;
  int max_entries = 65536;  // entries a package may have
  // Program identifiers the run counter accepts; when none is given, it takes up to
  // max_programs different ones.
  std::vector<std::string> program_ids;
  int max_programs = 100;
};

// True when db names a PostgreSQL database rather than a SQLite file.
bool is_postgres_uri(std::string_view db);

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
