#include "platform/speech/speech_dispatcher_reader.h"

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace ambiora {

struct SpeechDispatcherReader::Shared {
  std::mutex mutex;
  std::condition_variable wake;      // a request or the stop is waiting for the worker
  std::condition_variable finished;  // the worker has ended
  // The waiting requests: cancel what is being said, then say the texts in order.
  bool cancel = false;
  std::deque<std::string> say;
  bool stop = false;
  bool settled = false;
  bool connected = false;
  std::string unavailable;  // why it cannot speak, once known
  bool done = false;
};

namespace {

// How long the program's exit waits for the worker to hang up politely.
constexpr auto kCloseWait = std::chrono::milliseconds(300);

// Whether the daemon has an output module that speaks ("dummy" only says that none is set up).
bool has_voice(SPDConnection* connection) {
  char** modules = spd_list_modules(connection);
  if (!modules) return true;  // an old daemon that cannot list them: take it at its word
  bool any = false;
  for (char** m = modules; *m; ++m) {
    if (std::string_view(*m) != "dummy") any = true;
    std::free(*m);
  }
  std::free(modules);
  return any;
}

void run_worker(const std::shared_ptr<SpeechDispatcherReader::Shared>& shared) {
  char* error = nullptr;
  SPDConnection* connection =
      spd_open2("ambiora", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  std::string unavailable;
  if (!connection) {
    unavailable = "speech-dispatcher cannot be reached";
    if (error && *error) {
      // The library's message spans lines: one line here, without the breaks at its end.
      std::string detail = error;
      for (char& c : detail)
        if (c == '\n' || c == '\r') c = ' ';
      while (!detail.empty() && detail.back() == ' ') detail.pop_back();
      unavailable += " (" + detail + ")";
    }
  } else if (!has_voice(connection)) {
    unavailable = "speech-dispatcher has no voice (no speech synthesizer is installed for it)";
    spd_close(connection);
    connection = nullptr;
  }
  std::free(error);
  std::unique_lock lock(shared->mutex);
  shared->settled = true;
  shared->connected = connection != nullptr;
  shared->unavailable = unavailable;
  if (!connection) shared->say.clear();  // never to be said
  while (connection && !shared->stop) {
    if (!shared->cancel && shared->say.empty()) {
      shared->wake.wait(lock);
      continue;
    }
    bool cancel = shared->cancel;
    std::deque<std::string> say = std::move(shared->say);
    shared->cancel = false;
    shared->say.clear();
    lock.unlock();
    if (cancel) spd_cancel(connection);
    // The priority screen readers speak at: their announcements then follow ours instead of
    // cutting them off, and ours follow theirs.
    for (const std::string& text : say)
      if (!text.empty()) spd_say(connection, SPD_MESSAGE, text.c_str());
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
  shared_->say.clear();  // a text not yet said is silenced too
  shared_->wake.notify_all();
}

void SpeechDispatcherReader::output(std::string_view text, bool interrupt) {
  load();
  std::lock_guard lock(shared_->mutex);
  if (shared_->settled && !shared_->connected) return;
  if (interrupt) {
    // What is still waiting would be cut off at once anyway.
    shared_->cancel = true;
    shared_->say.clear();
  }
  shared_->say.emplace_back(text);
  shared_->wake.notify_all();
}

std::string SpeechDispatcherReader::unavailable_reason() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->unavailable;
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
