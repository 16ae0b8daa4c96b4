#include "platform/speech/speech_dispatcher_reader.h"

#include <libspeechd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace ambiora {

struct SpeechDispatcherReader::Shared {
  std::mutex mutex;
  SPDConnection* connection = nullptr;
  bool settled = false;  // the attempt to connect has finished
  bool owner_gone = false;
  std::optional<std::string> pending;  // said before the connection was up

  void speak_now(const std::string& text) {
    spd_cancel(connection);
    if (!text.empty()) spd_say(connection, SPD_TEXT, text.c_str());
  }
};

namespace {

void connect(const std::shared_ptr<SpeechDispatcherReader::Shared>& shared) {
  char* error = nullptr;
  SPDConnection* connection =
      spd_open2("ambiora", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  std::free(error);
  std::lock_guard lock(shared->mutex);
  shared->settled = true;
  if (shared->owner_gone) {
    if (connection) spd_close(connection);
    return;
  }
  shared->connection = connection;
  if (connection && shared->pending) shared->speak_now(*shared->pending);
  shared->pending.reset();
}

}  // namespace

SpeechDispatcherReader::SpeechDispatcherReader() : shared_(std::make_shared<Shared>()) {}

SpeechDispatcherReader::~SpeechDispatcherReader() {
  bool close_here = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->owner_gone = true;
    close_here = shared_->settled;
  }
  if (!connector_.joinable()) return;
  if (close_here) {
    connector_.join();
    if (shared_->connection) spd_close(shared_->connection);
    shared_->connection = nullptr;
  } else {
    // Still connecting: never hold up the program's exit for it; the thread closes what it
    // gets and the shared state outlives us.
    connector_.detach();
  }
}

void SpeechDispatcherReader::load() {
  if (connector_.joinable()) return;
  connector_ = std::thread(connect, shared_);
}

void SpeechDispatcherReader::silence() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->connection)
    spd_cancel(shared_->connection);
  else
    shared_->pending.reset();
}

void SpeechDispatcherReader::output(std::string_view text, bool interrupt) {
  load();
  std::lock_guard lock(shared_->mutex);
  if (shared_->connection) {
    if (interrupt) {
      shared_->speak_now(std::string(text));
    } else if (!text.empty()) {
      spd_say(shared_->connection, SPD_TEXT, std::string(text).c_str());
    }
  } else if (!shared_->settled) {
    // Only the latest text matters: every output interrupts the one before.
    shared_->pending = std::string(text);
  }
}

bool SpeechDispatcherReader::settled() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->settled;
}

bool SpeechDispatcherReader::connected() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->connection != nullptr;
}

}  // namespace ambiora
