/*
 * Turns connection bytes into body bytes through a small state machine. The constructor settles
 * the framing and may already reach a final state, in which case read() returns 0 at once. With a
 * Content-Length, left_ counts down the body; with chunks, step_ goes from size line to data to
 * the closing CRLF and back, until a zero size leads to the trailers. Once state_ leaves Reading
 * it never returns there.
 */
#include "service/request_body.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace ambiora {
namespace {

constexpr size_t kMaxChunkLine = 1024;  // the size in hexadecimal and any chunk extensions
constexpr size_t kMaxTrailers = 8 * 1024;

}  // namespace

RequestBody::RequestBody(httplib::Stream& stream, const httplib::Request& req, uint64_t limit)
    : stream_(stream),
      limit_(limit),
      chunked_(strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0) {
  if (chunked_) return;
  const std::string length = req.get_header_value("Content-Length");
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), left_);
  if (!length.empty() && (error != std::errc() || end != length.data() + length.size())) {
    state_ = State::Malformed;
  } else if (left_ > limit_) {
    state_ = State::TooLarge;
  } else if (left_ == 0) {
    state_ = State::Done;
  }
}

// Counts bytes already read, so received_ may end up above limit_; a body that reaches the limit
// exactly still passes.
bool RequestBody::take(uint64_t bytes) {
  received_ += bytes;
  if (received_ <= limit_) return true;
  state_ = State::TooLarge;
  return false;
}

// One CRLF-ended line, without its CRLF; false (state set) when it is too long, broken or over
// the limit.
bool RequestBody::read_line(std::string& line, size_t max_length) {
  line.clear();
  for (;;) {
    char c;
    // One byte at a time: a longer read could swallow chunk data or bytes past the body.
    if (stream_.read(&c, 1) != 1) {
      state_ = State::Broken;
      return false;
    }
    if (!take(1)) return false;
    if (c == '\n') {
      if (line.empty() || line.back() != '\r') {
        state_ = State::Malformed;
        return false;
      }
      line.pop_back();
      return true;
    }
    if (line.size() >= max_length) {
      state_ = State::Malformed;
      return false;
    }
    line += c;
  }
}

size_t RequestBody::read(char* out, size_t size) {
  while (state_ == State::Reading && size > 0) {
    if (!chunked_ || step_ == Step::ChunkData) {
      const size_t want = size_t(std::min<uint64_t>(size, left_));
      const ssize_t got = stream_.read(out, want);
      if (got <= 0) return fail(State::Broken);
      if (!take(uint64_t(got))) return 0;
      left_ -= uint64_t(got);
      if (left_ == 0) {
        // A chunk's data is followed by its own CRLF, so chunked reading goes on and the next call
        // checks that line.
        if (!chunked_) state_ = State::Done;
        step_ = Step::ChunkEnd;
      }
      return size_t(got);
    }
    std::string line;
    if (!read_line(line, step_ == Step::Trailer ? kMaxTrailers : kMaxChunkLine)) return 0;
    switch (step_) {
      case Step::ChunkSize: {
        // Hexadecimal digits, then nothing or ";" and extensions (which are ignored).
        const std::string_view digits =
            std::string_view(line).substr(0, std::min(line.find(';'), line.size()));
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), left_, 16);
        // "1A;x=y" gives 26 with an empty rest; "0x10" parses as 0 and leaves "x10", which is
        // refused.
        const std::string_view rest(end, size_t(digits.data() + digits.size() - end));
        if (digits.empty() || error != std::errc() ||
            rest.find_first_not_of(" \t") != std::string_view::npos) {
          return fail(State::Malformed);
        }
        // Refused before any of the chunk's data is read: with a limit of 100 and 40 bytes
        // received, a chunk of 61 is too large.
        if (left_ > limit_ - std::min(limit_, received_)) return fail(State::TooLarge);
        step_ = left_ == 0 ? Step::Trailer : Step::ChunkData;
        break;
      }
      case Step::ChunkEnd:
        if (!line.empty()) return fail(State::Malformed);
        step_ = Step::ChunkSize;
        break;
      case Step::Trailer:
        // The 2 stands for the CRLF that read_line() removed. The sum bounds all trailer lines
        // together, where read_line() bounds each one.
        trailer_bytes_ += line.size() + 2;
        if (trailer_bytes_ > kMaxTrailers) return fail(State::Malformed);
        if (line.empty()) state_ = State::Done;
        break;
      case Step::ChunkData:
        break;
    }
  }
  return 0;
}

}  // namespace ambiora
