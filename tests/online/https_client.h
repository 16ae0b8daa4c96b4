#pragma once
// Test support: a small libcurl client for HTTPS (certificate checked against a given CA) or
// plain HTTP. One client keeps its connection alive between requests; use one per thread.
#include <curl/curl.h>

#include <map>
#include <string>

namespace ambiora::testing {

struct HttpAnswer {
  CURLcode error = CURLE_OK;
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case; the last of each wins
};

class HttpsClient {
 public:
  // ca_file empty: no CA of our own (plain HTTP, or the system's CAs).
  HttpsClient(std::string base_url, std::string ca_file);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  HttpAnswer get(const std::string& path, const std::string& range = {});
  HttpAnswer head(const std::string& path);
  HttpAnswer post(const std::string& path, const std::string& body);
  // A multipart form with one file field, as a browser sends the upload form.
  HttpAnswer upload(const std::string& path, const std::string& file_name,
                    const std::string& content, const std::string& field = "package");

 private:
  HttpAnswer perform(const std::string& path);
  std::string base_url_;
  std::string ca_file_;
  CURL* curl_;
};

}  // namespace ambiora::testing
