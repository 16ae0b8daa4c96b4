#pragma once
// A multipart/form-data body (RFC 7578) parsed as it streams in. What it keeps between two
// calls is bounded: the headers of one part (at most kMaxPartHead bytes) and the few bytes of
// a part's data that could still be the start of a boundary. The preamble and everything after
// the closing boundary are read and dropped.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ambiora {

struct FormPart {
  std::string name;          // the form field's name
  std::string filename;      // empty for a field that is not a file
  std::string content_type;  // as sent, or empty
};

class MultipartParser {
 public:
  static constexpr size_t kMaxPartHead = 8 * 1024;

  // Each callback answers false to stop the parse (feed() then answers false too).
  using PartStart = std::function<bool(const FormPart&)>;
  using PartData = std::function<bool(const char*, size_t)>;

  MultipartParser(std::string boundary, PartStart on_part, PartData on_data);

  // Takes the next bytes of the body; false once the body is malformed or a callback stopped.
  bool feed(const char* data, size_t size);
  // True once the closing boundary has been read.
  bool complete() const { return state_ == State::Epilogue; }
  bool malformed() const { return state_ == State::Failed && !stopped_; }

 private:
  enum class State { Preamble, AfterBoundary, PartHead, PartData, Epilogue, Failed };
  bool fail(bool stopped);
  enum class HeadOutcome { Taken, Malformed, Stopped };
  HeadOutcome parse_head();

  const std::string delimiter_;  // CRLF "--" boundary
  PartStart on_part_;
  PartData on_data_;
  State state_ = State::Preamble;
  bool stopped_ = false;
  std::string pending_;  // bytes kept for the next call (bounded as said above)
};

// The boundary parameter of a multipart/form-data Content-Type; nullopt when the type is another
// or the boundary is missing or not RFC 2046's (1 to 70 characters).
std::optional<std::string> form_boundary(std::string_view content_type);

}  // namespace ambiora
