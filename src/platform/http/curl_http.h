#pragma once
// The real HTTP client: libcurl, one easy handle per transfer. Synchronous exchanges run on the
// caller's thread; a background POST or a download runs on a thread of its own, driven through a
// private multi handle so that abort() can wake it at once and the file is closed when abort()
// returns. Progress is read from atomics and never blocks.
#include "platform/http.h"

namespace ambiora {

class CurlHttp : public HttpClient {
 public:
  // Initialises libcurl for the process the first time.
  CurlHttp();

  HttpResponse post(std::string_view url, std::string_view body,
                    int64_t time_limit_ms = 0) override;
  HttpResponse head(std::string_view url, int64_t time_limit_ms = 0) override;
  std::unique_ptr<HttpRequest> start_post(std::string_view url, std::string_view body,
                                          int64_t time_limit_ms = 0) override;
  std::unique_ptr<HttpRequest> start_head(std::string_view url, int64_t time_limit_ms = 0) override;
  std::unique_ptr<HttpDownload> start_download(std::string_view url, int fd) override;
};

}  // namespace ambiora
