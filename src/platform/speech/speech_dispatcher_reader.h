#pragma once
// The screen-reader service of library mode, spoken through speech-dispatcher.
//
// Connecting can be slow (the daemon may be started on demand) or impossible (no daemon): the
// connection is made on a helper thread so start-up never waits for it, and the latest text
// said meanwhile is kept and spoken as soon as the connection is up. Without a daemon every
// call is silently ignored.
#include <memory>
#include <string_view>
#include <thread>

#include "platform/platform.h"

namespace ambiora {

class SpeechDispatcherReader : public ScreenReader {
 public:
  SpeechDispatcherReader();
  ~SpeechDispatcherReader() override;
  SpeechDispatcherReader(const SpeechDispatcherReader&) = delete;
  SpeechDispatcherReader& operator=(const SpeechDispatcherReader&) = delete;

  // Starts connecting (once); returns at once. Called early at start-up so the connection is
  // ready by the first words; output() before load() starts it too.
  void load() override;
  void silence() override;
  void output(std::string_view text, bool interrupt) override;

  // Whether the connection attempt has finished, and whether it succeeded (for diagnostics).
  bool settled() const;
  bool connected() const;

  struct Shared;  // state shared with the connecting thread

 private:
  std::shared_ptr<Shared> shared_;
  std::thread connector_;
};

}  // namespace ambiora
