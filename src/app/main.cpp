// Ambiora: start-up on the real desktop platform.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "app/context.h"
#include "app/driver.h"
#include "audio/pool_setup.h"
#include "platform/openal/openal_audio.h"
#include "platform/process_runner.h"
#include "platform/program_arguments.h"
#include "platform/wall_clock.h"
#include "ui/fault_report.h"
#ifdef _WIN32
#include "platform/win32/desktop_platform.h"
#else
#include "platform/gtk/real_platform.h"
#endif

// Returns what run_ambiora returns, or 1 outside Windows when GTK is unavailable. The fault report
// is installed first, so it is already in place while the arguments and the program folder are
// read.
int main(int argc, char** argv) {
  ambiora::install_fault_report(nullptr);
  const std::vector<std::string> words = ambiora::program_arguments(argc, argv);
  // These views point into the strings of words, so words must stay alive and unchanged while
  // parameters is in use.
  std::vector<std::string_view> parameters(words.begin(), words.end());
  const std::string argument = ambiora::join_arguments(parameters);
  const std::filesystem::path program_folder = ambiora::executable_dir();
#ifndef _WIN32
  try {
#endif
    // The audio output keeps its own time; both clocks count from start-up.
    ambiora::WallClock audio_clock;
    // The audio factory holds audio_clock by reference. The clock is declared first, so it is
    // destroyed after the platform that may still use it.
    ambiora::RealPlatform real(
        [&] { return ambiora::make_openal_audio(audio_clock, ambiora::kPoolVoices); },
        program_folder);
    ambiora::Context ctx(real.platform(), ambiora::AppConfig{});
    std::error_code ec;
    // With an error code this reports failure instead of throwing, and "." then stands in for the
    // working folder.
    std::filesystem::path current = std::filesystem::current_path(ec);
    ctx.work_dir = ec ? std::filesystem::path(".") : current;
    ctx.program_folder = program_folder;
    return ambiora::run_ambiora(ctx, argument);
#ifndef _WIN32
  } catch (const ambiora::GtkUnavailable& e) {
    std::fprintf(stderr, "Ambiora needs a graphical display: %s\n", e.what());
    return 1;
  }
#endif
}
