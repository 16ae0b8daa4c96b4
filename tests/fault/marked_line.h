#pragma once
// What the tests of real faults check: the line of the fault trigger's source
// (AMBIORA_FAULT_TRIGGER_SOURCE) that carries the "fault here" comment for a way of faulting, and
// the report printed for it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace ambiora::testing_support {

inline long marked_fault_line(const std::string& how) {
  std::ifstream source(AMBIORA_FAULT_TRIGGER_SOURCE);
  EXPECT_TRUE(source.good()) << AMBIORA_FAULT_TRIGGER_SOURCE;
  const std::string marker = "// fault here: " + how;
  std::string text;
  for (long line = 1; std::getline(source, text); ++line) {
    const size_t at = text.find(marker);
    if (at != std::string::npos && at + marker.size() == text.size()) return line;
  }
  ADD_FAILURE() << "no marker for " << how;
  return -1;
}

// The printed report of the fault how: the marked line of the fault trigger with the description
// when named_line, else (where the fault's position is the compiler's or the system's) at least
// the description at its end.
inline void expect_fault_report(const std::string& report, const std::string& how,
                                const std::string& description, bool named_line) {
  const std::string ending = "\n" + description;
  if (named_line) {
    EXPECT_EQ(report, "File: fault_trigger.cpp\nLine: " + std::to_string(marked_fault_line(how)) +
                          "\n" + ending)
        << how;
  } else {
    EXPECT_TRUE(report.size() >= ending.size() &&
                report.compare(report.size() - ending.size(), ending.size(), ending) == 0)
        << how << ": " << report;
  }
}

}  // namespace ambiora::testing_support
