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
#include "platform/gtk/real_platform.h"
#include "platform/openal/openal_audio.h"
#include "platform/posix/process_runner.h"
#include "platform/posix/wall_clock.h"
#if __has_include("ui/fault_report.h")
#include "ui/fault_report.h"
#define AMBIORA_HAS_FAULT_REPORT 1
#endif

int main(int argc, char** argv) {
#ifdef AMBIORA_HAS_FAULT_REPORT
  ambiora::install_fault_report(nullptr);
#endif
  std::vector<std::string_view> parameters(argv + 1, argv + argc);
  const std::string argument = ambiora::join_arguments(parameters);
  const std::filesystem::path program_folder = ambiora::executable_dir();
  try {
    // The audio output keeps its own time; both clocks count from start-up.
    ambiora::WallClock audio_clock;
    ambiora::RealPlatform real(
        [&] { return ambiora::make_openal_audio(audio_clock, ambiora::kPoolVoices); },
        program_folder);
    ambiora::Context ctx(real.platform(), ambiora::AppConfig{});
    std::error_code ec;
    std::filesystem::path current = std::filesystem::current_path(ec);
    ctx.work_dir = ec ? std::filesystem::path(".") : current;
    ctx.program_folder = program_folder;
    return ambiora::run_ambiora(ctx, argument);
  } catch (const ambiora::GtkUnavailable& e) {
    std::fprintf(stderr, "Ambiora needs a graphical display: %s\n", e.what());
    return 1;
  }
}
