#pragma once
// Test support: a throw-away certificate authority, and ambiora-service started on a free port
// of 127.0.0.1 and waited for until it answers. Shared by the service's own tests and the
// program's online tests.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambiora::testing {

// A CA and a server certificate for 127.0.0.1 and localhost, made with make_test_ca.sh.
struct TestCa {
  std::filesystem::path dir;
  std::filesystem::path ca_pem() const { return dir / "ca.pem"; }
  std::filesystem::path server_pem() const { return dir / "server.pem"; }
  std::filesystem::path server_key() const { return dir / "server.key"; }
  // nullopt when the script failed (openssl missing, for one).
  static std::optional<TestCa> make(const std::filesystem::path& dir);
};

class ServiceProcess {
 public:
  // Starts the service with args (--packages, --incoming, --db and the rest) and "--listen
  // 127.0.0.1:0", over HTTPS with ca's server certificate, or plain HTTP when ca is nullptr.
  // Returns once the catalogue answers; nullptr (and error) when it did not start.
  static std::unique_ptr<ServiceProcess> start(const std::vector<std::string>& args,
                                               const TestCa* ca, std::string& error);
  // The same with the packages in folder/packages, the uploads in folder/incoming (both made
  // when missing) and the database folder/service.db.
  static std::unique_ptr<ServiceProcess> start_in(const std::filesystem::path& folder,
                                                  const TestCa* ca, std::string& error);
  // Stops the service (SIGTERM, SIGKILL when it does not end in time).
  ~ServiceProcess();

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "https://127.0.0.1:PORT" (or http).
  const std::string& base_url() const { return base_url_; }
  // SIGTERM, then waits; the exit status, or -1 when it had to be killed.
  int stop();
  // SIGKILL, then waits.
  void kill_now();
  // What the service wrote to standard error so far.
  std::string log() const;

 private:
  ServiceProcess() = default;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string base_url_;
  std::filesystem::path out_dir_;
};

// Where the service binary was built.
std::filesystem::path service_binary();

}  // namespace ambiora::testing
