#include <gtest/gtest.h>

#include "online/run_report.h"

namespace ambiora {
namespace {

TEST(RunCount, FiveCharactersOrZeroAndEmptyWithoutAnAnswer) {
  struct Case {
    HttpResponse answer;
    std::string run_count;
  };
  const Case cases[] = {
      {{.status = 200, .body = "12345"}, "12345"},
      {{.status = 200, .body = "123456"}, "0"},
      {{.status = 200, .body = ""}, ""},
      {{.status = 500, .body = "<html>Internal error</html>"}, "0"},
      // Five characters of UTF-8 text, ten bytes.
      {{.status = 200, .body = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {{.status = 0, .error = "the server cannot be reached"}, ""},
      {{.status = 200, .body = "12", .error = "no answer within 30 seconds"}, ""},
      // The line break a script ends with goes; what a screen reader would meet raw does not
      // pass.
      {{.status = 200, .body = " 42\r\n"}, "42"},
      {{.status = 200, .body = "4\a2"}, "0"},
      {{.status = 200, .body = "\x1b[2J"}, "0"},
      {{.status = 200, .body = "1\r\n2"}, "0"},
      {{.status = 200, .body = "7\xFF"}, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_count_text(c.answer), c.run_count) << c.answer.body;
}

}  // namespace
}  // namespace ambiora
