#include "platform/win32/desktop_speech.h"

#include <objbase.h>
#include <sapi.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/win32/wide.h"

namespace ambiora {

struct SapiVoice::Shared {
  std::mutex mutex;
  std::condition_variable wake;      // a request or the stop is waiting for the thread
  std::condition_variable finished;  // the thread has ended
  // The waiting requests: purge what is being said, then say the texts in order.
  bool purge = false;
  std::deque<std::wstring> say;
  bool stop = false;
  bool done = false;
  std::string unavailable;  // why it cannot speak, once known
};

namespace {

// How long the program's exit waits for the voice's thread to let go of the voice.
constexpr auto kCloseWait = std::chrono::milliseconds(300);

std::string with_error(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return std::string(what) + " (SAPI error " + code + ")";
}

void run_voice(const std::shared_ptr<SapiVoice::Shared>& shared) {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ISpVoice* voice = nullptr;
  const HRESULT made = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                        reinterpret_cast<void**>(&voice));
  std::unique_lock lock(shared->mutex);
  if (FAILED(made)) {
    voice = nullptr;
    shared->unavailable = with_error("Windows has no voice to speak with", made);
  }
  while (voice && !shared->stop) {
    if (!shared->purge && shared->say.empty()) {
      shared->wake.wait(lock);
      continue;
    }
    bool purge = shared->purge;
    std::deque<std::wstring> say = std::move(shared->say);
    shared->purge = false;
    shared->say.clear();
    lock.unlock();
    HRESULT result = S_OK;
    for (const std::wstring& text : say) {
      if (text.empty()) continue;
      DWORD flags = SPF_ASYNC | SPF_IS_NOT_XML;
      if (purge) flags |= SPF_PURGEBEFORESPEAK;
      purge = false;
      result = voice->Speak(text.c_str(), flags, nullptr);
      if (FAILED(result)) break;
    }
    if (SUCCEEDED(result) && purge)
      result = voice->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
    lock.lock();
    if (FAILED(result)) {
      shared->unavailable = with_error("the Windows voice cannot speak", result);
      shared->say.clear();
      lock.unlock();
      voice->Release();
      voice = nullptr;
      lock.lock();
    }
  }
  lock.unlock();
  if (voice) {
    voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
    voice->Release();
  }
  if (com) CoUninitialize();
  lock.lock();
  shared->done = true;
  shared->finished.notify_all();
}

}  // namespace

SapiVoice::SapiVoice() : shared_(std::make_shared<Shared>()) {}

SapiVoice::~SapiVoice() {
  if (!worker_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->wake.notify_all();
  const bool done = shared_->finished.wait_for(lock, kCloseWait, [&] { return shared_->done; });
  lock.unlock();
  // A voice stuck in a call must not hold up the exit; the thread owns its share of the state
  // and ends with the process.
  if (done)
    worker_.join();
  else
    worker_.detach();
}

void SapiVoice::load() {
  if (!worker_.joinable()) worker_ = std::thread(run_voice, shared_);
}

void SapiVoice::speak(std::string_view text, bool interrupt) {
  load();
  std::lock_guard lock(shared_->mutex);
  if (!shared_->unavailable.empty()) return;
  if (interrupt) {
    // What is still waiting would be cut off at once anyway.
    shared_->purge = true;
    shared_->say.clear();
  }
  shared_->say.push_back(wide_from_utf8(text));
  shared_->wake.notify_all();
}

void SapiVoice::stop() {
  std::lock_guard lock(shared_->mutex);
  if (!worker_.joinable() || !shared_->unavailable.empty()) return;
  shared_->purge = true;
  shared_->say.clear();  // a text not yet said is silenced too
  shared_->wake.notify_all();
}

std::string SapiVoice::unavailable_reason() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->unavailable;
}

bool Win32SpeechRoutes::screen_reader_running() {
  BOOL running = FALSE;
  return SystemParametersInfoW(SPI_GETSCREENREADER, 0, &running, 0) && running;
}

}  // namespace ambiora
