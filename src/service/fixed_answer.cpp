/*
 * Keeps six rendered answers for the current body and replaces them when the source returns
 * another pointer. A miss in answer() runs render_all(), whose renderer leads through httplib back
 * to handle() on the same thread. A finished set is swapped in atomically, so a hit takes no lock.
 */
#include "service/fixed_answer.h"

#include <utility>

namespace ambiora {
namespace {

// The body being rendered on this thread: handle() answers with it instead of asking the source,
// so that the bytes rendered are those of the body they are kept for.
thread_local const std::shared_ptr<const std::string>* t_rendering = nullptr;

// Indexed by the numeric value of SimpleRequest::Method, so the order must match it.
constexpr std::array<std::string_view, 3> kMethodNames = {"GET", "HEAD", "POST"};

class RenderingScope {
 public:
  explicit RenderingScope(const std::shared_ptr<const std::string>* body) : outer_(t_rendering) {
    t_rendering = body;
  }
  ~RenderingScope() { t_rendering = outer_; }
  RenderingScope(const RenderingScope&) = delete;
  RenderingScope& operator=(const RenderingScope&) = delete;

 private:
  const std::shared_ptr<const std::string>* outer_;
};

}  // namespace

FixedAnswer::FixedAnswer(std::string path, std::string content_type, BodySource source)
    : path_(std::move(path)), content_type_(std::move(content_type)), source_(std::move(source)) {}

std::shared_ptr<const std::string> FixedAnswer::answer(SimpleRequest::Method method, bool close,
                                                       const Renderer& render) {
  const std::shared_ptr<const std::string> body = source_();
  std::shared_ptr<const Rendered> rendered = rendered_.load();
  if (!rendered || rendered->body != body) {
    std::lock_guard lock(mutex_);
    // Another thread may have rendered this body while we waited for the lock.
    rendered = rendered_.load();
    if (!rendered || rendered->body != body) {
      rendered = render_all(body, render);
      rendered_.store(rendered);
    }
  }
  // Same layout as in render_all(): method value 1 with close gives 1 * 2 + 1 = 3.
  return rendered->bytes[size_t(method) * 2 + (close ? 1 : 0)];
}

void FixedAnswer::handle(const httplib::Request&, httplib::Response& res) const {
  // Tests the outer pointer, so a null body being rendered still gives 500 without asking the
  // source.
  const std::shared_ptr<const std::string> body = t_rendering ? *t_rendering : source_();
  if (body) {
    res.set_content(*body, content_type_);
  } else {
    res.status = 500;
  }
}

std::shared_ptr<const FixedAnswer::Rendered> FixedAnswer::render_all(
    std::shared_ptr<const std::string> body, const Renderer& render) const {
  auto rendered = std::make_shared<Rendered>();
  rendered->body = std::move(body);
  const RenderingScope scope(&rendered->body);
  for (size_t i = 0; i < rendered->bytes.size(); ++i) {
    const auto method = SimpleRequest::Method(i / 2);
    std::string head = std::string(kMethodNames[i / 2]) + " " + path_ + " HTTP/1.1\r\n";
    // GuardedServer::admit() refuses a POST without a length with 411, and that refusal would be
    // kept as the answer.
    if (method == SimpleRequest::Method::Post) head += "Content-Length: 0\r\n";
    head += "\r\n";
    auto bytes = std::make_shared<const std::string>(render(head, i % 2 == 1));
    for (size_t j = 0; j < i; ++j) {
      if (*rendered->bytes[j] == *bytes) bytes = rendered->bytes[j];
    }
    rendered->bytes[i] = std::move(bytes);
  }
  return rendered;
}

}  // namespace ambiora
