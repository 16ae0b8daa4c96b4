#include "ui/fault_report.h"

#ifdef _WIN32
#include <windows.h>

#include <csignal>
#include <cwchar>
#include <string>

#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"
#else
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#ifndef _WIN32
extern char** environ;
#endif

namespace ambiora {
namespace {

size_t append(char* buffer, size_t capacity, size_t length, const char* text) {
  while (*text && length + 1 < capacity) buffer[length++] = *text++;
  buffer[length] = '\0';
  return length;
}

size_t append_number(char* buffer, size_t capacity, size_t length, long number) {
  char digits[24];
  size_t count = 0;
  unsigned long magnitude =
      number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char text[26];
  size_t at = 0;
  if (number < 0) text[at++] = '-';
  while (count > 0) text[at++] = digits[--count];
  text[at] = '\0';
  return append(buffer, capacity, length, text);
}

// A stack overflow faults just below the lowest page the stack may grow to; the kernel keeps a
// guard gap of up to 1 MiB there.
constexpr std::uintptr_t kGuardReach = 1024 * 1024;
constexpr std::uintptr_t kNearStackPointer = 64 * 1024;

#ifndef _WIN32
// Everything the handler needs is prepared at install time: it may not allocate.
char helper_path[PATH_MAX];
char report[4096];
// The running program and where it is loaded, so that the helper can turn the program counter of
// a fault into a source position.
char program_path[PATH_MAX];
std::uintptr_t load_base = 0;
char program_counter_text[24];
char load_base_text[24];
std::uintptr_t stack_low = 0;
std::uintptr_t stack_high = 0;
std::atomic<bool> reporting{false};

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr size_t kAlternateStackSize = 256 * 1024;

void write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t put = write(fd, text, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    length -= static_cast<size_t>(put);
  }
}

void write_text(int fd, const char* text) {
  write_all(fd, text, std::strlen(text));
}

std::uintptr_t stack_pointer_of(void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
  if (!machine) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.sp);
#else
  return 0;
#endif
}

// The address of the faulting instruction, or 0 where this processor's is not known.
std::uintptr_t program_counter_of(void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
  if (!machine) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#else
  return 0;
#endif
}

// A fork that runs no fork handlers and so may be called from a signal handler.
pid_t fork_in_handler() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();
#else
  return fork();
#endif
}

// Starts the helper with the report (and, when known, the program, the program counter and the
// load base for the source position) and waits until the user has answered it. Returns false
// when the helper could not show it.
bool show_through_helper(const char* text, std::uintptr_t program_counter) {
  if (helper_path[0] == '\0') return false;
  // The program may ignore its children's ends; the wait below needs them.
  struct sigaction default_child {};
  default_child.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &default_child, nullptr);

  const pid_t child = fork_in_handler();
  if (child == 0) {
    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);
    char* arguments[] = {helper_path, const_cast<char*>(text), nullptr, nullptr, nullptr, nullptr};
    if (program_counter != 0 && program_path[0] != '\0') {
      format_hex_address(program_counter_text, sizeof program_counter_text, program_counter);
      format_hex_address(load_base_text, sizeof load_base_text, load_base);
      arguments[2] = program_path;
      arguments[3] = program_counter_text;
      arguments[4] = load_base_text;
    }
    execve(helper_path, arguments, environ);
    _exit(127);
  }
  if (child < 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void on_fault(int signal_number, siginfo_t* info, void* context) {
  if (reporting.exchange(true)) {
    for (;;) pause();  // another thread is reporting its fault; the process ends with it
  }
  bool overflow = false;
  if (signal_number == SIGSEGV && info) {
    overflow = is_stack_overflow_address(reinterpret_cast<std::uintptr_t>(info->si_addr), stack_low,
                                         stack_high, stack_pointer_of(context));
  }
  const char* description = fault_description(signal_number, info ? info->si_code : 0, overflow);
  format_fault_report(report, sizeof report, kNoLineSupport, -1, description);
  if (!show_through_helper(report, program_counter_of(context))) {
    // No window could be shown: at least leave the report where a terminal or log sees it.
    write_text(STDERR_FILENO, "A runtime error occured.\n");
    write_text(STDERR_FILENO, report);
    write_text(STDERR_FILENO, "\n");
  }
  _exit(kFaultExitCode);
}

void remember_helper_path(const char* path) {
  helper_path[0] = '\0';
  if (path && *path) {
    if (std::strlen(path) < sizeof helper_path) std::strcpy(helper_path, path);
    return;
  }
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  char* slash = std::strrchr(self, '/');
  if (!slash) return;
  slash[1] = '\0';
  if (std::strlen(self) + std::strlen(kFaultHelperName) < sizeof helper_path) {
    std::strcpy(helper_path, self);
    std::strcat(helper_path, kFaultHelperName);
  }
}

// The main program is the first object dl_iterate_phdr reports.
int take_main_program_base(dl_phdr_info* info, size_t, void*) {
  load_base = static_cast<std::uintptr_t>(info->dlpi_addr);
  return 1;
}

void remember_program_position() {
  program_path[0] = '\0';
  const ssize_t length = readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  if (length <= 0) {
    program_path[0] = '\0';
    return;
  }
  program_path[length] = '\0';
  load_base = 0;
  dl_iterate_phdr(take_main_program_base, nullptr);
}

void remember_stack_bounds() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    stack_low = reinterpret_cast<std::uintptr_t>(address);
    stack_high = stack_low + size;
  }
  pthread_attr_destroy(&attributes);
}

void install_alternate_stack() {
  void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t alternate{};
  alternate.ss_sp = memory;
  alternate.ss_size = kAlternateStackSize;
  if (sigaltstack(&alternate, nullptr) != 0) munmap(memory, kAlternateStackSize);
}

#endif  // !_WIN32

}  // namespace

#ifndef _WIN32
const char* fault_description(int signal_number, int code, bool stack_overflow) {
  switch (signal_number) {
    case SIGSEGV:
      return stack_overflow ? "Stack overflow" : "Invalid memory access";
    case SIGBUS:
      return code == BUS_ADRALN ? "Misaligned data access" : "Memory page error";
    case SIGILL:
      return (code == ILL_PRVOPC || code == ILL_PRVREG) ? "Privileged instruction"
                                                        : "Illegal instruction";
    case SIGTRAP:
      // x86 reports int3 with SI_KERNEL rather than TRAP_BRKPT: every trap but a single step
      // is a breakpoint.
      return code == TRAP_TRACE ? "Single step trap" : "Debugger breakpoint reached";
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
          return "Division by zero ";
        case FPE_FLTDIV:
          return "Division by zero (floating-point)";
        case FPE_INTOVF:
          return "Integer overflow";
        case FPE_FLTOVF:
          return "Floating-point overflow (exponent to great)";
        case FPE_FLTUND:
          return "Floating-point underflow (exponent too small)";
        case FPE_FLTRES:
          return "Inexact floating-point result";
        case FPE_FLTINV:
          return "Invalid floating-point operation";
        case FPE_FLTSUB:
          return "Array bounds exceeded";
      }
      return "Unknown error code";
  }
  return "Unknown error code";
}
#endif

bool is_stack_overflow_address(std::uintptr_t fault_address, std::uintptr_t low,
                               std::uintptr_t high, std::uintptr_t stack_pointer) {
  if (low != 0 && high > low && fault_address < low + kNearStackPointer &&
      fault_address + kGuardReach >= low) {
    return true;
  }
  // Any thread: a fault just below (or at) the stack pointer is the stack running out.
  return stack_pointer != 0 && fault_address + kNearStackPointer >= stack_pointer &&
         fault_address < stack_pointer + 4096;
}

size_t format_fault_report(char* buffer, size_t capacity, const char* module, long line,
                           const char* description) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  size_t length = 0;
  if (module && std::strcmp(module, kNoLineSupport) != 0) {
    length = append(buffer, capacity, length, "File: ");
    length = append(buffer, capacity, length, module);
    length = append(buffer, capacity, length, "\n");
  }
  if (line != -1) {
    length = append(buffer, capacity, length, "Line: ");
    length = append_number(buffer, capacity, length, line);
    length = append(buffer, capacity, length, "\n");
  }
  length = append(buffer, capacity, length, "\n");
  return append(buffer, capacity, length, description);
}

size_t format_hex_address(char* buffer, size_t capacity, std::uintptr_t value) {
  char digits[2 * sizeof value];
  size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % 16];
    value /= 16;
  } while (value != 0);
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  size_t length = append(buffer, capacity, 0, "0x");
  while (count > 0 && length + 1 < capacity) buffer[length++] = digits[--count];
  buffer[length] = '\0';
  return length;
}

#ifndef _WIN32
void install_fault_report(const char* helper_program_path) {
  remember_helper_path(helper_program_path);
  remember_program_position();
  remember_stack_bounds();
  install_alternate_stack();
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A second fault while reporting ends the process at once instead of nesting.
  for (int signal_number : kFaultSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);
}

#else
namespace {

// Everything the report needs is ready before any fault: once one is being reported nothing
// is allocated, so a fault inside the heap cannot stop its own report.
char report[4096];
wchar_t wide_report[4096];
wchar_t helper_path[MAX_PATH * 4];
wchar_t program_path[MAX_PATH * 4];
wchar_t command[32768];
char program_counter_text[24];
char load_base_text[24];
std::uintptr_t load_base = 0;
// The helper inherits only the standard handles (so its print mode reaches the terminal).
HANDLE standard_handles[3] = {};
alignas(16) unsigned char attribute_memory[256];
LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;

// The fault, from the thread that met it to the reporter: a thread of its own with a stack of
// its own, ready from the start, so that a stack overflow is reported like any other fault.
DWORD fault_code = 0;
std::uintptr_t fault_address = 0;
HANDLE fault_seen = nullptr;
HANDLE fault_shown = nullptr;
DWORD reporter_thread = 0;
LONG reporting = 0;

constexpr DWORD kReporterStack = 256 * 1024;

const char* exception_description(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "Invalid memory access";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return "Array bounds exceeded";
    case EXCEPTION_BREAKPOINT:
      return "Debugger breakpoint reached";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return "Misaligned data access";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
      return "Denormal floating-point operand";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return "Division by zero (floating-point)";
    case EXCEPTION_FLT_INEXACT_RESULT:
      return "Inexact floating-point result";
    case EXCEPTION_FLT_INVALID_OPERATION:
      return "Invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW:
      return "Floating-point overflow (exponent to great)";
    case EXCEPTION_FLT_STACK_CHECK:
      return "Floating-point stack overflow or underflow";
    case EXCEPTION_FLT_UNDERFLOW:
      return "Floating-point underflow (exponent too small)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "Illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR:
      return "Memory page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "Division by zero ";
    case EXCEPTION_INT_OVERFLOW:
      return "Integer overflow";
    case EXCEPTION_INVALID_DISPOSITION:
      return "Exception handler returned unknown value";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
      return "Exception handler tried to continue after non-continuable exception";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "Privileged instruction";
    case EXCEPTION_SINGLE_STEP:
      return "Single step trap";
    case EXCEPTION_STACK_OVERFLOW:
      return "Stack overflow";
  }
  return "Unknown error code";
}

void write_error(const char* text) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err && err != INVALID_HANDLE_VALUE)
    WriteFile(err, text, DWORD(std::strlen(text)), &written, nullptr);
}

// The command line of the helper, written into the buffer prepared for it; false when it does
// not fit.
bool build_command(bool with_position) {
  size_t length = 0;
  bool fits = true;
  auto put = [&](wchar_t c) {
    if (length + 1 < sizeof command / sizeof command[0])
      command[length++] = c;
    else
      fits = false;
  };
  auto put_ascii = [&](const char* text) {
    wchar_t word[32];
    size_t n = 0;
    while (text[n] && n + 1 < 32) word[n] = wchar_t(text[n]), ++n;
    quote_argument(std::wstring_view(word, n), put);
  };
  quote_argument(helper_path, put);
  put(L' ');
  quote_argument(wide_report, put);
  if (with_position) {
    put(L' ');
    quote_argument(program_path, put);
    put(L' ');
    put_ascii(program_counter_text);
    put(L' ');
    put_ascii(load_base_text);
  }
  command[length] = L'\0';
  return fits;
}

// Starts the helper with the report (and, when known, the program, the address of the fault and
// where the program is loaded, for the source position) and waits until the user has answered
// it. False when the helper could not show it.
bool show_through_helper() {
  if (helper_path[0] == L'\0') return false;
  size_t n = 0;
  for (; report[n] && n + 1 < sizeof wide_report / sizeof wide_report[0]; ++n)
    wide_report[n] = wchar_t(static_cast<unsigned char>(report[n]));
  wide_report[n] = L'\0';
  const bool with_position = fault_address != 0 && program_path[0] != L'\0';
  if (with_position) {
    format_hex_address(program_counter_text, sizeof program_counter_text, fault_address);
    format_hex_address(load_base_text, sizeof load_base_text, load_base);
  }
  if (!build_command(with_position)) return false;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  BOOL inherit = FALSE;
  DWORD flags = 0;
  if (attributes) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard_handles[0];
    startup.StartupInfo.hStdOutput = standard_handles[1];
    startup.StartupInfo.hStdError = standard_handles[2];
    startup.lpAttributeList = attributes;
    inherit = TRUE;
    flags = EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(helper_path, command, nullptr, nullptr, inherit, flags, nullptr, nullptr,
                      &startup.StartupInfo, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(info.hProcess, &exit_code);
  CloseHandle(info.hProcess);
  return exit_code == 0;
}

void report_fault() {
  format_fault_report(report, sizeof report, kNoLineSupport, -1, exception_description(fault_code));
  if (!show_through_helper()) {
    // No window could be shown: at least leave the report where a terminal or log sees it.
    write_error("A runtime error occured.\n");
    write_error(report);
    write_error("\n");
  }
}

DWORD WINAPI run_reporter(void*) {
  WaitForSingleObject(fault_seen, INFINITE);
  report_fault();
  SetEvent(fault_shown);
  return 0;
}

[[noreturn]] void end_with_report(DWORD code, std::uintptr_t address) {
  if (GetCurrentThreadId() == reporter_thread || InterlockedExchange(&reporting, 1) != 0) {
    // A fault while reporting ends the process at once; a fault of a second thread waits
    // for the first one's report, which ends the process.
    if (GetCurrentThreadId() == reporter_thread)
      TerminateProcess(GetCurrentProcess(), kFaultExitCode);
    for (;;) Sleep(INFINITE);
  }
  fault_code = code;
  fault_address = address;
  if (reporter_thread && SetEvent(fault_seen)) {
    WaitForSingleObject(fault_shown, INFINITE);
  } else {
    report_fault();
  }
  TerminateProcess(GetCurrentProcess(), kFaultExitCode);
  for (;;) Sleep(INFINITE);
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
  end_with_report(record ? record->ExceptionCode : 0,
                  record ? reinterpret_cast<std::uintptr_t>(record->ExceptionAddress) : 0);
}

// abort() (and so std::terminate) reports too, as an unknown error without a position.
void on_abort(int) {
  end_with_report(0, 0);
}

bool copy_path(wchar_t* target, size_t capacity, const wchar_t* source) {
  target[0] = L'\0';
  const size_t length = std::wcslen(source);
  if (length + 1 > capacity) return false;
  std::wmemcpy(target, source, length + 1);
  return true;
}

void remember_paths(const char* helper_program_path) {
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(sizeof self / sizeof self[0]));
  if (length == 0 || length >= sizeof self / sizeof self[0]) self[0] = L'\0';
  copy_path(program_path, sizeof program_path / sizeof program_path[0], self);
  load_base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  if (helper_program_path && *helper_program_path) {
    copy_path(helper_path, sizeof helper_path / sizeof helper_path[0],
              wide_from_utf8(helper_program_path).c_str());
    return;
  }
  std::wstring beside(self);
  const size_t slash = beside.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  beside.resize(slash + 1);
  beside += wide_from_utf8(kFaultHelperName);
  beside += L".exe";
  copy_path(helper_path, sizeof helper_path / sizeof helper_path[0], beside.c_str());
}

// The standard handles the helper inherits, when the program has them.
void prepare_standard_handles() {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE list[3];
  DWORD count = 0;
  for (int i = 0; i < 3; ++i) {
    const HANDLE h = GetStdHandle(kinds[i]);
    HANDLE copy = nullptr;
    if (h && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
      standard_handles[i] = copy;
      list[count++] = copy;
    }
  }
  if (count == 0) return;
  static HANDLE inherited[3];
  std::memcpy(inherited, list, sizeof list);
  SIZE_T size = sizeof attribute_memory;
  auto* memory = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_memory);
  if (!InitializeProcThreadAttributeList(memory, 1, 0, &size)) return;
  if (!UpdateProcThreadAttribute(memory, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 count * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(memory);
    return;
  }
  attributes = memory;
}

}  // namespace

void install_fault_report(const char* helper_program_path) {
  remember_paths(helper_program_path);
  prepare_standard_handles();
  fault_seen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fault_shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (fault_seen && fault_shown) {
    const HANDLE thread = CreateThread(nullptr, kReporterStack, run_reporter, nullptr,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, &reporter_thread);
    if (thread)
      CloseHandle(thread);
    else
      reporter_thread = 0;
  }
  // Room for the filter to run once this thread's stack has overflowed.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
  SetUnhandledExceptionFilter(on_exception);
  std::signal(SIGABRT, on_abort);
}
#endif

}  // namespace ambiora
