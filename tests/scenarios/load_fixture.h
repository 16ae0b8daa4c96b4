#pragma once
// Source folders, packages and typed answers for the loading, compiling and wizard scenarios.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../test_wav.h"
#include "harness.h"
#include "package/package.h"
#include "platform/keys.h"

namespace ambiora::testing {

// A mono 16-bit 8 kHz WAV of the given length; sounds are told apart by content, not by name.
inline std::vector<uint8_t> wav(int ms) {
  return wav_bytes(ms);
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Interface sounds (by default those the loader and the wizard play), as sounds.dat opened on
// pool 1.
inline void interface_sounds(Harness& h,
                             std::initializer_list<const char*> names = {
                                 "load.ogg", "t_down.ogg", "menuclick2.ogg", "menuenter2.ogg"}) {
  PackageWriter writer(h.ctx.config.package_key);
  ASSERT_TRUE(writer.create((h.dir / "sounds.dat").string()));
  for (const char* name : names)
    ASSERT_TRUE(writer.add(name, wav(name == std::string("load.ogg") ? 5 : 50)));
  ASSERT_TRUE(writer.close());
  h.ctx.pools.open_package(1, (h.dir / "sounds.dat").string());
}

// The scan codes that type text (lower-case letters, digits, ".", ",", space).
inline std::vector<int> keys_for(std::string_view text) {
  static constexpr std::string_view kRow1 = "qwertyuiop", kRow2 = "asdfghjkl", kRow3 = "zxcvbnm";
  std::vector<int> codes;
  for (char c : text) {
    if (c >= '1' && c <= '9')
      codes.push_back(keys::Digit1 + (c - '1'));
    else if (c == '0')
      codes.push_back(11);
    else if (c == '.')
      codes.push_back(52);
    else if (c == ',')
      codes.push_back(51);
    else if (c == ' ')
      codes.push_back(keys::Space);
    else if (auto i = kRow1.find(c); i != kRow1.npos)
      codes.push_back(keys::Q + int(i));
    else if (auto j = kRow2.find(c); j != kRow2.npos)
      codes.push_back(keys::A + int(j));
    else if (auto k = kRow3.find(c); k != kRow3.npos)
      codes.push_back(keys::Z + int(k));
  }
  return codes;
}

// Answers prompts as they are spoken: when a text containing the next cue is said, its keys are
// pressed one after another.
class Answers {
 public:
  Answers(Harness& h, std::vector<std::pair<std::string, std::vector<int>>> script)
      : h_(h), script_(std::move(script)) {
    h.window().on_wait = [this] { listen(); };
  }
  ~Answers() { h_.window().on_wait = nullptr; }
  bool done() const { return next_ == script_.size(); }

 private:
  void listen() {
    const auto said = h_.spoken();
    for (; seen_ < said.size(); ++seen_) {
      if (next_ == script_.size() || said[seen_].find(script_[next_].first) == std::string::npos)
        continue;
      // Later than the release of the key that answered the prompt before.
      int64_t at = h_.ctx.now() + 100;
      for (int code : script_[next_].second) {
        h_.window().press_at(at, code);
        h_.window().release_at(at + 30, code);
        at += 80;
      }
      ++next_;
    }
  }
  Harness& h_;
  std::vector<std::pair<std::string, std::vector<int>>> script_;
  size_t seen_ = 0, next_ = 0;
};

inline std::vector<int> typed(std::string_view text) {
  auto codes = keys_for(text);
  codes.push_back(keys::Enter);
  return codes;
}

}  // namespace ambiora::testing
