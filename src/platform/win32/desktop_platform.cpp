#include "platform/win32/desktop_platform.h"

#include <shellapi.h>

#include <stdexcept>

#include "platform/win32/wide.h"

namespace ambiora {
namespace {

std::unique_ptr<AudioOutput> checked(std::unique_ptr<AudioOutput> audio) {
  if (!audio) throw std::invalid_argument("RealPlatform needs an audio output");
  return audio;
}

}  // namespace

RealPlatform::RealPlatform(const AudioFactory& make_audio, std::filesystem::path program_dir)
    : audio(checked(make_audio())),
      shell(window.handle(), std::move(program_dir)),
      platform_{clock, window, reader, *audio, shell, http} {
  reader.load();
}

std::vector<std::string> program_arguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words && i < count; ++i) arguments.push_back(utf8_from_wide(words[i]));
  LocalFree(words);
  return arguments;
}

}  // namespace ambiora
