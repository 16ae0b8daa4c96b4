#pragma once
// A whole Ambiora on the headless platform in a temporary folder: scripted keys, virtual time,
// and what was said and played.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/driver.h"
#include "platform/headless/headless_platform.h"

namespace ambiora::testing {

class Harness {
 public:
  Harness();
  ~Harness();

  HeadlessPlatform hp;
  std::filesystem::path dir;  // the working folder (env/, content/, sounds.dat)

 private:
  // Wraps the headless window and reader to keep everything said, in order, in both modes.
  class SpeechRecorder;
  std::unique_ptr<SpeechRecorder> recorder_;

 public:
  Context ctx;

  HeadlessWindow& window() { return hp.window; }
  HeadlessAudio& audio() { return hp.audio; }
  // Every text spoken so far, in order, one per speak (in either mode).
  std::vector<std::string> spoken() const;
  // The virtual time at which each of those was said.
  std::vector<int64_t> spoken_at() const;
  // Every utterance that reached the user, in order: the texts of one pass joined, as the
  // screen reader was given them or as the text field showed them.
  std::vector<std::string> utterances() const;
  std::string last_spoken() const;
  bool said(std::string_view text) const;
  // Runs the program's screens from first until it ends (idle close when the script runs out).
  int run(Next first);
};

}  // namespace ambiora::testing
