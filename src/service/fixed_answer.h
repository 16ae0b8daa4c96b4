#pragma once
// An answer that depends on nothing in a request but its method and whether the connection ends
// after it: the catalogue. Its bytes are rendered once for each body (by httplib itself, so they
// are the bytes httplib would send) and then sent as they are, with no request or response
// objects made for each request.
#include <httplib.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "service/simple_request.h"

namespace ambiora {

class FixedAnswer {
 public:
  // The body to answer with now (nullptr: 500). It should keep returning the same pointer while
  // the body stays the same: another pointer renders the answer again.
  using BodySource = std::function<std::shared_ptr<const std::string>()>;
  // The whole answer httplib gives to the request head (close: the connection ends after it).
  using Renderer = std::function<std::string(std::string_view head, bool close)>;

  FixedAnswer(std::string path, std::string content_type, BodySource source);

  const std::string& path() const { return path_; }

  // The answer to a request of method, for the body the source gives now.
  std::shared_ptr<const std::string> answer(SimpleRequest::Method method, bool close,
                                            const Renderer& render);

  // As httplib's handler of the path, for requests that go through httplib (and for the
  // rendering itself).
  void handle(const httplib::Request& req, httplib::Response& res) const;

 private:
  static constexpr size_t kMethods = 3;
  struct Rendered {
    std::shared_ptr<const std::string> body;
    // By method, then keep-alive or close; answers alike share their bytes.
    std::array<std::shared_ptr<const std::string>, kMethods * 2> bytes;
  };
  std::shared_ptr<const Rendered> render_all(std::shared_ptr<const std::string> body,
                                             const Renderer& render) const;

  const std::string path_;
  const std::string content_type_;
  const BodySource source_;
  std::mutex mutex_;  // one rendering at a time
  std::atomic<std::shared_ptr<const Rendered>> rendered_;
};

}  // namespace ambiora
