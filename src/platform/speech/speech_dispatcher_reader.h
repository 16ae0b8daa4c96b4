#pragma once
// The screen-reader service of library mode, spoken through speech-dispatcher.
//
// Every call returns at once: a worker thread owns the connection and makes the calls to the
// daemon, so neither a slow connection (the daemon may be started on demand) nor a daemon that
// stops answering can hold up a screen. An interrupting output drops what is still waiting; one
// that does not interrupt is said after it. A text said while the connection is being made is
// kept and spoken as soon as the connection is up. Texts go out at the priority screen readers
// use (message), so that a screen reader's own announcements queue with them instead of cutting
// them off. Without a daemon, or with a daemon that has no voice, every call is ignored and
// unavailable_reason() says why.
#include <memory>
#include <string>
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
  std::string unavailable_reason() const override;

  // Whether the connection attempt has finished, and whether it succeeded.
  bool settled() const;
  bool connected() const;

  struct Shared;  // state shared with the worker thread

 private:
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace ambiora
