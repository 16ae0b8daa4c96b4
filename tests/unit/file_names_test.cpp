#include "world/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace ambiora {
namespace {

struct NameCase {
  std::string name;
  bool plain, inside;
};

// A name from a file that could reach another folder, a drive or another stream of a file is
// refused both as a file name and as a path.
TEST(FileNames, OnlyNamesThatStayInTheirFolderPass) {
  const NameCase cases[] = {
      {"cave.env", true, true},
      {"caves/deep.env", false, true},
      {"caves\\deep.env", false, true},
      {"", false, false},
      {"..", false, false},
      {"../cave.env", false, false},
      {"caves/../../cave.env", false, false},
      {"/etc/passwd", false, false},
      {"\\\\server\\share\\cave.env", false, false},
      {std::string("cave\0.env", 9), false, false},
#ifdef _WIN32
      {"C:\\Windows\\win.ini", false, false},
      {"C:cave.env", false, false},
      {"cave.env:hidden", false, false},
#else
      {"a:b.env", true, true},  // a colon is a letter like any other here
#endif
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
    EXPECT_EQ(stays_inside_folder(c.name), c.inside) << c.name;
  }
}

}  // namespace
}  // namespace ambiora
