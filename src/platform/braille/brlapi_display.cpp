/*
 * Runs a worker thread that keeps a braille display in step with the state the program last asked
 * for. Callers change wanted_ under mutex_ and then call wake(), which reaches the thread whether
 * it waits on changed_ or in poll(). run() compares that state with its own copy of what is shown,
 * and connects, writes, scrolls or disconnects to match. The Connection belongs to that thread
 * alone and is used mostly with the mutex released, so slow display traffic does not hold up
 * callers. The destructor sets quit, wakes the thread and joins it before closing the pipe.
 */
#include "platform/braille/brlapi_display.h"

#include <brlapi.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/braille_window.h"

namespace ambiora {
namespace {

// A damaged or unexpected packet ends the connection (the call then fails) instead of the
// library's default, which aborts the program.
void ignore_exception(brlapi_handle_t*, int, brlapi_packetType_t, const void*, size_t) {}

// One connection to BRLTTY that holds the display.
class Connection {
 public:
  // The size of a handle is known only at run time, hence raw memory rather than a member. A
  // failed allocation leaves a null pointer, which open() turns into an ordinary failure.
  Connection() : handle_(static_cast<brlapi_handle_t*>(std::calloc(1, brlapi_getHandleSize()))) {}
  ~Connection() {
    // Closing needs the handle, so it comes before the memory is freed.
    close();
    std::free(handle_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open(const BrlapiDisplay::Settings& settings) {
    if (!handle_) return false;
    // The copies live until the connection call returns, as the settings below point into them. An
    // empty string becomes a null pointer, which selects the library's default.
    std::string host = settings.host, auth = settings.auth;
    brlapi_connectionSettings_t wanted{auth.empty() ? nullptr : auth.data(),
                                       host.empty() ? nullptr : host.data()};
    fd_ = brlapi__openConnection(handle_, &wanted, nullptr);
    if (fd_ < 0) return false;
    brlapi__setExceptionHandler(handle_, ignore_exception);
    unsigned width = 0, height = 0;
    // The whole tty of the session (the window system's, when there is one), as screen
    // readers take it.
    if (brlapi__getDisplaySize(handle_, &width, &height) < 0 || width * height == 0 ||
        brlapi__enterTtyModeWithPath(handle_, nullptr, 0, nullptr) < 0) {
      // The connection is already open at this point, so it is closed before failure is reported
      // and a later open() starts afresh.
      close();
      return false;
    }
    // All rows count as one run of cells: 2 rows of 40 give 80.
    cells_ = size_t(width) * height;
    // Only the keys that move over a long text are ours; BRLTTY keeps every other key.
    brlapi__ignoreAllKeys(handle_);
    const brlapi_keyCode_t panning[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
                                        BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT};
    brlapi__acceptKeys(handle_, brlapi_rangeType_command, panning, 2);
    return true;
  }

  void close() {
    // Makes a second call harmless, also after a failed open() or before the destructor.
    if (fd_ < 0) return;
    brlapi__leaveTtyMode(handle_);
    brlapi__closeConnection(handle_);
    fd_ = -1;
  }

  bool write(const std::string& window) {
    static char charset[] = "UTF-8";
    brlapi_writeArguments_t arguments = BRLAPI_WRITEARGUMENTS_INITIALIZER;
    // BrlAPI counts cells from 1, so this region covers the whole display.
    arguments.regionBegin = 1;
    arguments.regionSize = int(cells_);
    arguments.text = window.c_str();
    // The text size is in bytes while the region is in cells: 40 characters with one two-byte
    // letter among them give 41.
    arguments.textSize = int(window.size());
    arguments.charset = charset;
    arguments.cursor = BRLAPI_CURSOR_OFF;
    return brlapi__write(handle_, &arguments) >= 0;
  }

  // The next key of ours without waiting: 1 and the key, 0 when none is waiting, -1 when the
  // connection is lost.
  int read_key(brlapi_keyCode_t& code) { return brlapi__readKey(handle_, 0, &code); }

  int fd() const { return fd_; }
  size_t cells() const { return cells_; }

 private:
  brlapi_handle_t* handle_;
  int fd_ = -1;
  size_t cells_ = 0;
};

}  // namespace

BrlapiDisplay::BrlapiDisplay() : BrlapiDisplay(Settings{}) {}

BrlapiDisplay::BrlapiDisplay(Settings settings) : settings_(std::move(settings)) {
  // Non-blocking ends keep wake() from stalling on a full pipe and let the draining loop in run()
  // end once the pipe is empty. Without a pipe, run() polls at short intervals instead.
  if (::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  // Started last, because run() uses the settings and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

BrlapiDisplay::~BrlapiDisplay() {
  {
    std::lock_guard lock(mutex_);
    wanted_.quit = true;
  }
  wake();
  thread_.join();
  for (int fd : wake_pipe_)
    if (fd >= 0) ::close(fd);
}

void BrlapiDisplay::wake() {
  // Both signals are sent because the caller does not know which wait the thread is in.
  changed_.notify_all();
  if (wake_pipe_[1] >= 0) {
    const char byte = 0;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t written = ::write(wake_pipe_[1], &byte, 1);
  }
}

void BrlapiDisplay::show(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    wanted_.text.assign(text);
    // Counts even when the text is the same, so showing it again returns the display to its
    // beginning.
    ++wanted_.version;
    wanted_.shown = true;
  }
  wake();
}

void BrlapiDisplay::release() {
  {
    std::lock_guard lock(mutex_);
    wanted_.shown = false;
  }
  wake();
}

void BrlapiDisplay::set_active(bool active) {
  {
    std::lock_guard lock(mutex_);
    if (wanted_.active == active) return;
    wanted_.active = active;
  }
  wake();
}

void BrlapiDisplay::run() {
  using Clock = std::chrono::steady_clock;
  Connection connection;
  bool open = false;
  uint64_t shown_version = 0;
  std::string text;
  size_t offset = 0;
  Clock::time_point next_try = Clock::now();

  // Called with the mutex held. Setting next_try keeps a lost connection from being retried in a
  // tight loop.
  auto drop = [&] {
    connection.close();
    open = false;
    connected_ = false;
    next_try = Clock::now() + std::chrono::milliseconds(settings_.retry_ms);
  };

  std::unique_lock lock(mutex_);
  while (!wanted_.quit) {
    if (!wanted_.shown || !wanted_.active) {
      if (open) {
        lock.unlock();
        connection.close();
        lock.lock();
        open = false;
        connected_ = false;
      }
      // next_try is left alone here, so after an ordinary release the next show() connects without
      // a delay.
      changed_.wait(lock);
      continue;
    }
    if (!open) {
      if (Clock::now() < next_try) {
        // A new text may end this wait early, but the loop then finds next_try still ahead and
        // waits again.
        changed_.wait_until(lock, next_try);
        continue;
      }
      lock.unlock();
      const bool ok = connection.open(settings_);
      lock.lock();
      if (!ok) {
        next_try = Clock::now() + std::chrono::milliseconds(settings_.retry_ms);
        continue;
      }
      open = true;
      connected_ = true;
      shown_version = wanted_.version - 1;  // what the display showed before is not ours
    }
    if (shown_version != wanted_.version) {
      shown_version = wanted_.version;
      // The copy lets keys scroll the text on display without the mutex, even while show()
      // replaces wanted_.text.
      text = wanted_.text;
      offset = 0;
      lock.unlock();
      const bool ok = connection.write(braille_window(text, offset, connection.cells()));
      lock.lock();
      if (!ok) drop();
      // The wanted state may have changed during the write, so it is checked again before waiting.
      continue;
    }

    // Shown: wait for one of our keys or for news from the program.
    lock.unlock();
    // A wake() that comes after the unlock leaves its byte in the pipe, so poll() returns at once
    // and no change is missed. Without the pipe, a timeout of 100 ms bounds the delay.
    pollfd fds[2] = {{connection.fd(), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    ::poll(fds, wake_pipe_[0] >= 0 ? 2 : 1, wake_pipe_[0] >= 0 ? -1 : 100);
    if (wake_pipe_[0] >= 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
      }
    }
    bool lost = false;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      brlapi_keyCode_t code = 0;
      for (;;) {
        const int got = connection.read_key(code);
        if (got < 0) {
          lost = true;
          break;
        }
        if (got == 0) break;
        // Drops flag bits outside the three masks, which would otherwise make the comparisons
        // fail.
        const brlapi_keyCode_t command =
            code & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CMD_BLK_MASK | BRLAPI_KEY_CMD_ARG_MASK);
        size_t moved = offset;
        if (command == (BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT))
          moved = next_braille_window(text, offset, connection.cells());
        else if (command == (BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT))
          moved = previous_braille_window(offset, connection.cells());
        // With 100 characters on 40 cells, the next key goes from 0 to 40 to 80 and then stays,
        // since 120 is past the end; an unchanged offset needs no write.
        if (moved != offset) {
          offset = moved;
          if (!connection.write(braille_window(text, offset, connection.cells()))) {
            lost = true;
            break;
          }
        }
      }
    }
    lock.lock();
    if (lost) drop();
  }
  lock.unlock();
  connection.close();
  connected_ = false;
}

}  // namespace ambiora
