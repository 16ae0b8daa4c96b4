#pragma once
// A request body read straight off the connection as it arrives, for bodies too large to hold:
// Content-Length or chunked framing, every byte taken off the connection (chunk framing and
// trailers included) counted against a limit, chunk lines and trailers of bounded length. The
// framing is checked before a byte past it is read, so nothing after the body is consumed.
#include <httplib.h>

#include <cstdint>

namespace ambiora {

class RequestBody {
 public:
  enum class State {
    Reading,
    Done,       // the whole body has been read
    TooLarge,   // more bytes than the limit
    Malformed,  // chunk framing that is not HTTP/1.1's
    Broken,     // the connection failed or closed early
  };

  // The framing comes from req's headers: chunked when Transfer-Encoding says so, else
  // Content-Length (which must be a plain number; none means an empty body).
  RequestBody(httplib::Stream& stream, const httplib::Request& req, uint64_t limit);

  // Up to size bytes of the body; 0 once it has ended or failed (state() tells which).
  size_t read(char* out, size_t size);
  State state() const { return state_; }
  // Bytes taken off the connection so far.
  uint64_t received() const { return received_; }

 private:
  enum class Step { ChunkSize, ChunkData, ChunkEnd, Trailer };
  bool read_line(std::string& line, size_t max_length);
  bool take(uint64_t bytes);
  size_t fail(State why) {
    state_ = why;
    return 0;
  }

  httplib::Stream& stream_;
  const uint64_t limit_;
  const bool chunked_;
  State state_ = State::Reading;
  Step step_ = Step::ChunkSize;
  uint64_t left_ = 0;  // of the body (Content-Length) or of the current chunk
  uint64_t received_ = 0;
  size_t trailer_bytes_ = 0;
};

}  // namespace ambiora
