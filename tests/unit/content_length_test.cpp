/*
 * Runs content_length over small header blocks and compares what it returns with the expected
 * number, where 0 stands for a missing length as well as for one that cannot be used.
 */
#include "online/content_length.h"

#include <gtest/gtest.h>

namespace ambiora {
namespace {

TEST(ContentLength, NameInAnyLetterCaseAndFirstSeparator) {
  struct Case {
    const char* block;
    int64_t length;
  };
  // The first line with a matching name decides: "abc" followed by a valid 5 still gives 0. The
  // colon needs a space after it.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1234\r\n\r\n", 1234},
      {"Content-Length: 42\n", 42},
      {"Content-Length: 42", 42},
      {"Content-Length: 10: 20\r\n", 10},
      {"Content-Length: 7\r\nContent-Length: 9\r\n", 7},
      {"X-Content-Length: 5\r\nContent-Length: 6\r\n", 6},
      // HTTP/2 header blocks are in lower case.
      {"HTTP/2 200\r\ncontent-type: text/plain\r\ncontent-length: 5\r\n\r\n", 5},
      {"CONTENT-LENGTH: 5\r\n", 5},
      {"Content-Length:5\r\n", 0},
      {"Content-Length : 5\r\n", 0},
      {"Content-Length: abc\r\nContent-Length: 5\r\n", 0},
      {"Content-Length: 99999999999999999999\r\n", 0},
      {"HTTP/1.1 200 OK\r\n\r\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(content_length(c.block), c.length) << c.block;
}

}  // namespace
}  // namespace ambiora
