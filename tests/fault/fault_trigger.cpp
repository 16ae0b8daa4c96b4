// Installs the fault report, then faults for real: divide, null, stack, trap, illegal, abort.
// An optional second argument names the helper program (default: the one beside this program).
// The statements that fault carry a "fault here" comment: the tests look for it to know the line
// the report must name.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/fault_report.h"

namespace {

volatile int one = 1;
volatile int zero = 0;
volatile bool deeper = true;
volatile int* volatile bad_pointer = nullptr;

int divide() {
  return one / zero;  // fault here: divide
}

int dereference() {
  return *bad_pointer;  // fault here: null
}

// Each frame keeps a buffer alive so that the recursion cannot become a loop.
int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return deeper ? recurse(depth + 1) + frame[0] : frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fault_trigger divide|null|stack|trap|illegal|abort [helper]\n");
    return 2;
  }
#ifndef _WIN32
  // A bounded stack, so that the recursion overflows it quickly even under "ulimit -s
  // unlimited".
  rlimit stack_limit{8 * 1024 * 1024, 8 * 1024 * 1024};
  setrlimit(RLIMIT_STACK, &stack_limit);
#endif
  ambiora::install_fault_report(argc > 2 ? argv[2] : nullptr);

  const char* how = argv[1];
  if (!std::strcmp(how, "divide")) return divide();
  if (!std::strcmp(how, "null")) return dereference();
  if (!std::strcmp(how, "stack")) return recurse(0);
#ifdef _WIN32
  if (!std::strcmp(how, "trap")) DebugBreak();
#else
  if (!std::strcmp(how, "trap")) std::raise(SIGTRAP);
#endif
  if (!std::strcmp(how, "illegal")) __builtin_trap();  // fault here: illegal
  if (!std::strcmp(how, "abort")) std::abort();
  return 3;
}
