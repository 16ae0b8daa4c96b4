#include "platform/speech/speech_dispatcher_reader.h"

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace ambiora {

struct SpeechDispatcherReader::Shared {
  std::mutex mutex;
  std::condition_variable wake;      // a request or the stop is waiting for the worker
  std::condition_variable finished;  // the worker has ended
  // The one waiting request: cancel what is being said, then say `say` (when set).
  bool cancel = false;
  std::optional<std::string> say;
  bool stop = false;
  bool settled = false;
  bool connected = false;
  bool done = false;
};

namespace {

// How long the program's exit waits for the worker to hang up politely.
constexpr auto kCloseWait = std::chrono::milliseconds(300);

void run_worker(const std::shared_ptr<SpeechDispatcherReader::Shared>& shared) {
  char* error = nullptr;
  SPDConnection* connection =
      spd_open2("ambiora", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  std::free(error);
  std::unique_lock lock(shared->mutex);
  shared->settled = true;
  shared->connected = connection != nullptr;
  while (connection && !shared->stop) {
    if (!shared->cancel && !shared->say) {
      shared->wake.wait(lock);
      continue;
    }
    bool cancel = shared->cancel;
    std::optional<std::string> say = std::move(shared->say);
    shared->cancel = false;
    shared->say.reset();
    lock.unlock();
    if (cancel) spd_cancel(connection);
    if (say && !say->empty()) spd_say(connection, SPD_TEXT, say->c_str());
    lock.lock();
  }
  lock.unlock();
  if (connection) spd_close(connection);
  lock.lock();
  shared->done = true;
  shared->finished.notify_all();
}

}  // namespace

SpeechDispatcherReader::SpeechDispatcherReader() : shared_(std::make_shared<Shared>()) {}

SpeechDispatcherReader::~SpeechDispatcherReader() {
  if (!worker_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->wake.notify_all();
  bool done = shared_->finished.wait_for(lock, kCloseWait, [&] { return shared_->done; });
  lock.unlock();
  // A worker still stuck in a call to the daemon must not hold up the exit; it owns its share
  // of the state and ends with the process.
  if (done)
    worker_.join();
  else
    worker_.detach();
}

void SpeechDispatcherReader::load() {
  if (!worker_.joinable()) worker_ = std::thread(run_worker, shared_);
}

void SpeechDispatcherReader::silence() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->settled && !shared_->connected) return;
  shared_->cancel = true;
  shared_->say.reset();  // a text not yet said is silenced too
  shared_->wake.notify_all();
}

void SpeechDispatcherReader::output(std::string_view text, bool interrupt) {
  load();
  std::lock_guard lock(shared_->mutex);
  if (shared_->settled && !shared_->connected) return;
  if (interrupt) shared_->cancel = true;
  // Only the latest text is kept: the one before would be cut off at once anyway.
  shared_->say = std::string(text);
  shared_->wake.notify_all();
}

bool SpeechDispatcherReader::settled() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->settled;
}

bool SpeechDispatcherReader::connected() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->connected;
}

}  // namespace ambiora
