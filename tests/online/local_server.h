#pragma once
// A local scripted HTTPS server for the client's online tests and benchmarks: two throw-away CAs
// (TestCa) and scripted_server.py listening on free ports of 127.0.0.1. The server ends
// with this object (or with the process that made it).
#include <filesystem>
#include <string>
#include <string_view>

namespace ambiora::testing {

class LocalServer {
 public:
  // Serves the files of files_folder under /official/. Throws std::runtime_error when the CA or
  // the server cannot be made.
  explicit LocalServer(const std::filesystem::path& files_folder);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // https://127.0.0.1:PORT + path, on the server whose certificate ca_bundle() trusts.
  std::string url(std::string_view path) const;
  // The same answers under a certificate of another CA.
  std::string other_url(std::string_view path) const;
  // The same answers under a certificate of the trusted CA for another name (other.invalid),
  // and under one of the trusted CA whose time is over.
  std::string wrong_name_url(std::string_view path) const;
  std::string expired_url(std::string_view path) const;
  // A port that accepts connections and never answers.
  std::string silent_url(std::string_view path) const;
  std::filesystem::path ca_bundle() const { return folder_ / "good" / "ca.pem"; }

 private:
  std::filesystem::path folder_;
  int port_ = 0, other_port_ = 0, silent_port_ = 0, wrong_name_port_ = 0, expired_port_ = 0;
  int pid_ = -1;
  int input_ = -1;  // the server's standard input: closing it ends the server
};

}  // namespace ambiora::testing
