/*
 * Splits a multipart/form-data body into parts as it arrives, without gathering a part's data in
 * memory. form_boundary takes the boundary out of the Content-Type for the parser's constructor;
 * feed then appends each chunk to pending_ and moves through the states until it needs more bytes.
 * Once a part's headers are complete, parse_head reports them through on_part_, and on_data_ then
 * gets that part's data in pieces, or is not called when it is empty. A true from feed only means
 * that nothing has failed so far, so after the last chunk complete() must tell whether the closing
 * boundary came.
 */
#include "service/multipart.h"

#include <strings.h>

#include <algorithm>

namespace ambiora {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr size_t kMaxPadding = 256;  // blanks allowed after a boundary, before its line end

std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The parameters after the first ";" of a header value: name=token or name="quoted string".
// A backslash in a quoted string takes the next character as it is.
template <typename Visit>
bool for_each_parameter(std::string_view value, Visit visit) {
  // A value without a semicolon has no parameters and still counts as well formed. False comes
  // back only for a quoted string that never closes, and parameters before it have been visited by
  // then.
  size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const size_t equals = value.find('=', i);
    if (equals == std::string_view::npos) return true;
    const std::string_view name = trim(value.substr(i, equals - i));
    std::string text;
    i = equals + 1;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i < value.size() && value[i] == '"') {
      // A semicolon inside the quotes belongs to the text: name="a;b" gives a;b.
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
      }
      if (i >= value.size()) return false;  // no closing quote
      ++i;
      i = value.find(';', i);
    } else {
      const size_t end = value.find(';', i);
      text = std::string(trim(value.substr(i, end == std::string_view::npos ? end : end - i)));
      i = end;
    }
    visit(name, text);
  }
  return true;
}

}  // namespace

std::optional<std::string> form_boundary(std::string_view content_type) {
  const std::string_view type = trim(content_type.substr(0, content_type.find(';')));
  // strncasecmp looks at type.size() characters only, so the shorter type "multipart" would match;
  // the length comparison turns it down.
  if (strncasecmp(type.data(), "multipart/form-data", type.size()) != 0 ||
      type.size() != std::string_view("multipart/form-data").size()) {
    return std::nullopt;
  }
  std::optional<std::string> boundary;
  const bool well_formed = for_each_parameter(content_type, [&](auto name, const auto& value) {
    if (name.size() == 8 && strncasecmp(name.data(), "boundary", 8) == 0) boundary = value;
  });
  // The limit of 70 also bounds what feed holds back while it looks for a boundary: the delimiter
  // is then at most 74 bytes, so at most 73 wait for the next call.
  if (!well_formed || !boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

MultipartParser::MultipartParser(std::string boundary, PartStart on_part, PartData on_data)
    : delimiter_("\r\n--" + boundary),
      on_part_(std::move(on_part)),
      on_data_(std::move(on_data)),
      pending_("\r\n") {}  // the first boundary may begin the body, without a line before it

// Ends the parse for good and frees the buffer. stopped keeps a callback's refusal apart from a
// bad body, so that malformed() is true only for the latter. The result is false in both cases,
// for feed to return directly.
bool MultipartParser::fail(bool stopped) {
  state_ = State::Failed;
  stopped_ = stopped;
  pending_.clear();
  pending_.shrink_to_fit();
  return false;
}

MultipartParser::HeadOutcome MultipartParser::parse_head() {
  FormPart part;
  std::string_view head(pending_);
  bool disposition = false;
  for (size_t start = 0; start < head.size();) {
    size_t end = head.find(kCrlf, start);
    // feed cuts the head off before the blank line, so the last header line has no CRLF of its
    // own.
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(start, end - start);
    start = end + kCrlf.size();
    if (starts_with_nocase(line, "Content-Type:")) {
      part.content_type = std::string(trim(line.substr(13)));
    } else if (starts_with_nocase(line, "Content-Disposition:")) {
      const std::string_view value = trim(line.substr(20));
      if (!starts_with_nocase(value, "form-data")) return HeadOutcome::Malformed;
      // A missing name parameter is not malformed here: part.name stays empty and on_part_
      // decides.
      disposition = for_each_parameter(value, [&](auto name, const auto& text) {
        if (name.size() == 4 && strncasecmp(name.data(), "name", 4) == 0) part.name = text;
        if (name.size() == 8 && strncasecmp(name.data(), "filename", 8) == 0) {
          part.filename = text;
        }
      });
      if (!disposition) return HeadOutcome::Malformed;
    }
  }
  if (!disposition) return HeadOutcome::Malformed;
  return on_part_(part) ? HeadOutcome::Taken : HeadOutcome::Stopped;
}

bool MultipartParser::feed(const char* data, size_t size) {
  if (state_ == State::Failed) return false;
  if (state_ == State::Epilogue) return true;  // dropped, whatever it holds
  pending_.append(data, size);
  for (;;) {
    std::string_view text(pending_);
    switch (state_) {
      case State::Preamble:
      case State::PartData: {
        // A delimiter may be split between two calls, so without a match the last
        // delimiter_.size() - 1 bytes stay. With boundary ab the delimiter is 6 bytes: of 10
        // pending bytes, 5 are done with and 5 wait.
        const size_t at = text.find(delimiter_);
        // Bytes that cannot be the start of a delimiter are done with.
        const size_t safe = at != std::string_view::npos
                                ? at
                                : text.size() - std::min(text.size(), delimiter_.size() - 1);
        // The pointer leads into pending_, whose bytes are erased next, so the callback must use
        // or copy them before it returns.
        if (state_ == State::PartData && safe > 0 && !on_data_(text.data(), safe)) {
          return fail(true);
        }
        if (at == std::string_view::npos) {
          pending_.erase(0, safe);
          return true;
        }
        pending_.erase(0, at + delimiter_.size());
        state_ = State::AfterBoundary;
        break;
      }
      case State::AfterBoundary: {
        const size_t end = text.find_first_not_of(" \t");
        // Two bytes are needed to tell "--" from a line end, so a lone "-" or CR waits for the
        // next call.
        if (end == std::string_view::npos || text.size() - end < 2) {
          return text.size() <= kMaxPadding || fail(false);
        }
        if (text.substr(end, 2) == "--") {
          state_ = State::Epilogue;
          pending_.clear();
          pending_.shrink_to_fit();
          return true;
        }
        // With boundary ab, a data line beginning --abc matches the delimiter too and fails here.
        if (text.substr(end, 2) != kCrlf || end > kMaxPadding) return fail(false);
        pending_.erase(0, end);  // the CRLF stays: a part without headers ends at once
        state_ = State::PartHead;
        break;
      }
      case State::PartHead: {
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string_view::npos) {
          return text.size() <= kMaxPartHead || fail(false);
        }
        if (end > kMaxPartHead) return fail(false);
        // Data that came along with the headers is copied out first, because parse_head takes the
        // whole of pending_ as the head.
        std::string rest = pending_.substr(end + 4);
        pending_.resize(end);
        pending_.erase(0, 2);  // the boundary line's CRLF
        if (const HeadOutcome head = parse_head(); head != HeadOutcome::Taken) {
          return fail(head == HeadOutcome::Stopped);
        }
        // The data starts here; an empty part's data is followed at once by the delimiter,
        // whose CRLF is the one that ends the data.
        pending_ = std::move(rest);
        state_ = State::PartData;
        break;
      }
      case State::Epilogue:
      case State::Failed:
        return state_ == State::Epilogue;
    }
  }
}

}  // namespace ambiora
