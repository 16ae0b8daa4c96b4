// ambiora-service: the environment service a community runs. See --help and README.md.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

#include "service/guarded_server.h"
#include "service/options.h"
#include "service/run_counter.h"
#include "service/service.h"
#include "service/upload.h"
#include "service/upload_records.h"

namespace ambiora {
namespace {

constexpr const char* kName = "ambiora-service";

// Goes to standard error, so that standard output carries just the listening line or the help
// text.
void say(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
}

// Takes the oldest entry off OpenSSL's error queue; with an empty queue the preset text stays.
std::string tls_error() {
  char text[256] = "unknown TLS error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The TLS context: TLS 1.2 or newer, the certificate chain and its key; nullptr when they do
// not load or do not match.
SSL_CTX* make_tls(const ServiceOptions& options) {
  // The caller owns the context that is returned; every failure after this point falls through to
  // the SSL_CTX_free at the end.
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // A write that has to be retried may then come from another buffer address with the same bytes;
  // by default OpenSSL refuses such a retry.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, options.cert_path.c_str()) != 1) {
    say("cannot load the certificate " + options.cert_path.string() + ": " + tls_error());
  } else if (SSL_CTX_use_PrivateKey_file(ctx, options.key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
    say("cannot load the key " + options.key_path.string() + ": " + tls_error());
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    say("the key does not belong to the certificate");
  } else {
    return ctx;
  }
  SSL_CTX_free(ctx);
  return nullptr;
}

// Idle connections each hold a descriptor: take all that the system allows, and leave some for
// the database, the files being served and the uploads being written.
size_t connection_room() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 512;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  const rlim_t spare = 256;
  return limit.rlim_cur > 2 * spare ? size_t(std::min<rlim_t>(limit.rlim_cur - spare, 65536))
                                    : size_t(limit.rlim_cur / 2);
}

// stat follows symbolic links, so a link to a folder counts as one.
bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int run(const ServiceOptions& options) {
  for (const auto& dir : {options.packages_dir, options.incoming_dir}) {
    if (!is_folder(dir)) {
      say("no such folder: " + dir.string());
      return 1;
    }
    if (int removed = remove_stale_uploads(dir)) {
      say("removed " + std::to_string(removed) + " unfinished upload(s) from " + dir.string());
    }
  }

  // Signals are taken by one thread (sigwait), so every other thread must block them; the
  // threads started below inherit this mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::string error;
  CountedPrograms programs;
  programs.listed.insert(options.program_ids.begin(), options.program_ids.end());
  programs.max_programs = options.max_programs;
  auto counter = RunCounter::open(options.db, std::move(programs), error);
  auto records = counter ? UploadRecords::open(options.db, error) : nullptr;
  if (!counter || !records) {
    // A connection URI may hold a password: only a file's name is repeated.
    say("cannot open the database" +
        (is_postgres_uri(options.db) ? std::string() : " " + options.db) + ": " + error);
    return 1;
  }

  SSL_CTX* tls = nullptr;
  if (!options.plain) {
    tls = make_tls(options);
    if (!tls) return 1;
  }
  ConnectionLimits limits;
  limits.request_timeout = std::chrono::seconds(options.request_timeout);
  limits.min_rate = options.min_rate;
  limits.per_client = size_t(options.client_connections);
  limits.max_connections = connection_room();
  if (options.max_connections > 0) {
    limits.max_connections = std::min(limits.max_connections, size_t(options.max_connections));
  }
  limits.trusted_proxies.insert(options.trusted_proxies.begin(), options.trusted_proxies.end());
  limits.threads = size_t(options.threads);
  GuardedServer server(tls, limits);
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(1000);
  install_routes(server, options, *counter, *records);

  const int port = server.bind(options.listen_host, options.listen_port);
  if (port <= 0) {
    say("cannot listen on " + options.listen_host + ":" + std::to_string(options.listen_port) +
        ": " + std::strerror(errno));
    return 1;
  }
  const bool v6 = options.listen_host.find(':') != std::string::npos;
  std::printf("%s: listening on %s://%s%s%s:%d\n", kName, options.plain ? "http" : "https",
              v6 ? "[" : "", options.listen_host.c_str(), v6 ? "]" : "", port);
  std::fflush(stdout);

  std::atomic<bool> listen_done{false};
  std::thread signal_thread([&server, &listen_done, stop_signals] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    if (listen_done) return;  // woken by main below
    say("stopping");
    server.stop_gracefully();  // also when it comes before serve() has begun
  });
  const bool listened = server.serve();
  listen_done = true;
  pthread_kill(signal_thread.native_handle(), SIGTERM);  // wakes it when nothing signalled
  signal_thread.join();

  records.reset();
  counter.reset();  // commits what is waiting and closes the database
  say("stopped");
  return listened ? 0 : 1;
}

}  // namespace
}  // namespace ambiora

int main(int argc, char** argv) {
  using namespace ambiora;
  const ParsedOptions parsed =
      parse_service_options(std::vector<std::string>(argv + 1, argv + argc));
  // Exit codes: 0 for help or a normal stop, 1 when run fails, 2 for a bad command line.
  switch (parsed.outcome) {
    case OptionsOutcome::Help:
      std::cout << service_help();
      return 0;
    case OptionsOutcome::Error:
      std::cerr << kName << ": " << parsed.error << "\n" << service_usage() << "\n";
      return 2;
    case OptionsOutcome::Run:
      break;
  }
  return run(parsed.options);
}
