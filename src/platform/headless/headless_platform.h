#pragma once
// The headless platform: a virtual clock that the 1 ms event wait advances, scripted keys, and
// records of everything said and played. Tests build as many of these as they like.
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/scripted_http.h"
#include "platform/platform.h"

namespace ambiora {

class VirtualClock : public Clock {
 public:
  int64_t now_ms() override { return now_; }
  void advance(int64_t ms) { now_ += ms; }
  void set(int64_t ms) { now_ = ms; }

 private:
  int64_t now_ = 0;
};

class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(VirtualClock& clock) : clock_(clock) {}

  bool wait_event(int timeout_ms) override;
  bool close_requested() const override { return close_requested_; }
  bool foreground() const override { return foreground_; }
  KeySnapshot take_key_snapshot() override { return latch_.take(); }
  void hide() override { visible_ = false; }
  void show_and_raise() override { visible_ = true; }
  void set_title(std::string_view title) override { title_ = title; }
  bool has_text_field() const override { return has_field_; }
  void create_text_field() override;
  void destroy_text_field() override;
  void set_text_field(std::string_view text) override { field_text_ = text; }
  void focus_text_field() override { field_focused_ = has_field_; }

  // --- script ---
  // Key events at absolute virtual times; an event due now is applied at the next wait.
  void press_at(int64_t at_ms, int code);
  void release_at(int64_t at_ms, int code);
  // Presses now (at the next wait) and releases hold_ms later.
  void tap(int code, int64_t hold_ms = 30);
  // Presses the keys together now and releases them together hold_ms later.
  void chord(std::initializer_list<int> codes, int64_t hold_ms = 30);
  void press(int code) { press_at(clock_.now_ms(), code); }
  void release(int code) { release_at(clock_.now_ms(), code); }
  void request_close() { close_requested_ = true; }
  void set_foreground(bool on) { foreground_ = on; }
  // Called at every wait, before the clock advances: lets a test react to what it hears.
  std::function<void()> on_wait;
  // When nothing is scheduled any more, the window asks to close after this much idle virtual
  // time, so a test whose script ran out ends instead of hanging.
  int64_t idle_close_ms = 600'000;
  // No wait goes past this virtual time: a test that plays up to a moment stops there, as it
  // would have with 1 ms waits.
  int64_t wait_limit = std::numeric_limits<int64_t>::max();

  bool visible() const { return visible_; }
  const std::string& title() const { return title_; }
  const std::string& field_text() const { return field_text_; }
  bool field_focused() const { return field_focused_; }
  int64_t waits() const { return waits_; }

 private:
  struct KeyEvent {
    int64_t at;
    int code;
    bool down;
  };
  VirtualClock& clock_;
  KeyLatch latch_;
  std::deque<KeyEvent> events_;  // kept sorted by time
  int64_t last_activity_ = 0;
  int64_t waits_ = 0;
  bool close_requested_ = false;
  bool foreground_ = true;
  bool visible_ = true;
  bool has_field_ = false;
  bool field_focused_ = false;
  std::string field_text_;
  std::string title_;
};

// Records every call the speech layer makes to the screen reader.
class RecordingReader : public ScreenReader {
 public:
  struct Call {
    enum Kind { Load, Silence, Output } kind;
    std::string text;
    bool interrupt = false;
  };
  void load() override { calls.push_back({Call::Load, {}}); }
  void silence() override { calls.push_back({Call::Silence, {}}); }
  void output(std::string_view text, bool interrupt) override {
    calls.push_back({Call::Output, std::string(text), interrupt});
  }
  std::string unavailable_reason() const override { return unavailable; }
  std::vector<Call> calls;
  // Set to play a service that cannot speak.
  std::string unavailable;
};

// An audio output that plays nothing but remembers everything, in virtual time. A stream voice
// is decoded as the real output would: a few buffers ahead of what is heard, and a one-shot ends
// where its decoder runs dry.
class HeadlessAudio : public AudioOutput {
 public:
  explicit HeadlessAudio(Clock& clock) : clock_(clock) {}

  // The decoding ahead of a stream voice: this many buffers of this many milliseconds.
  static constexpr int kStreamBuffers = 4;
  static constexpr int64_t kStreamBufferMs = 100;

  struct BufferInfo {
    std::string name;
    int rate = 0;
    int channels = 1;
    int64_t frames = 0;
    int64_t duration_ms = 0;
  };
  struct VoiceInfo {
    Buffer buffer = 0;
    std::string name;
    bool loop = false;
    VoiceState state = VoiceState::Stopped;
    int pan = 0;
    int volume_mb = 0;
    int frequency = 0;
    int64_t position_ms = 0;  // play position when the clock read started_at
    int64_t started_at = 0;
    bool ever_played = false;
    std::string_view log_name;  // the name as kept for the call log
    int rate = 0;               // the buffer's own rate
    int64_t length_ms = 0;      // the buffer's decoded length
    int channels = 1;           // of the buffer or stream
    bool placed = false;
    SoundDirection direction;  // as last set (heard only while an HRTF set is in use)
    bool streamed = false;
    int64_t decoded_frames = 0;  // a stream's frames decoded since it was created
    int64_t decoded_to_ms = 0;   // sound time a stream is decoded up to (counting loops)
    int64_t stream_end_ms = -1;  // sound time where a one-shot stream ran dry
    int64_t most_ahead_ms = 0;   // the most a stream was ever decoded ahead of its play point
    // The channels the listener hears: a stereo sound stays stereo only unplaced and unpanned.
    int heard_channels() const { return channels == 2 && !placed && pan == 0 ? 2 : 1; }
  };
  struct Call {
    // create, destroy, play, pause, resume, stop, position, pan, volume, frequency
    std::string_view op;
    Voice voice = 0;
    std::string_view name;  // stays valid for the output's lifetime
    int64_t value = 0;
    int64_t at = 0;
  };

  Buffer create_buffer(const Pcm& pcm, std::string_view name) override;
  void destroy_buffer(Buffer buffer) override;
  Voice create_voice(Buffer buffer) override;
  Voice create_stream_voice(std::unique_ptr<PcmStream> stream, std::string_view name) override;
  void destroy_voice(Voice voice) override;
  void play(Voice voice, bool loop) override;
  void pause(Voice voice) override;
  void resume(Voice voice) override;
  void stop(Voice voice) override;
  void set_position_ms(Voice voice, int64_t ms) override;
  void set_placed(Voice voice, bool placed) override;
  void set_pan(Voice voice, int pan) override;
  void set_volume_mb(Voice voice, int millibels) override;
  void set_frequency(Voice voice, int hz) override;
  int frequency(Voice voice) override;
  VoiceState state(Voice voice) override;
  std::vector<std::string> hrtf_sets() override { return hrtf_offered; }
  std::string use_hrtf(std::string_view set) override;
  void set_direction(Voice voice, SoundDirection direction) override;

  // The HRTF sets this output offers (none unless a test names some), and the one in use.
  std::vector<std::string> hrtf_offered;
  std::string hrtf_in_use;

  // Live voices (created and not destroyed), by handle.
  const std::map<Voice, VoiceInfo>& voices() const { return voices_; }
  const std::map<Buffer, BufferInfo>& buffers() const { return buffers_; }
  // Every call in order, for assertions on what was played where.
  std::vector<Call> calls;
  // Voices that were ever told to play, with the values they had when they started.
  std::vector<VoiceInfo> started;
  // Called after every call is logged (a destroy before the voice goes), for tests that follow
  // what is heard as it changes.
  std::function<void(const Call&)> on_call;

 private:
  void settle(Voice voice, VoiceInfo& v);
  // Decodes a stream voice up to kStreamBuffers buffers past the sound time played_ms.
  void fill_stream(Voice voice, VoiceInfo& v, int64_t played_ms);
  // Restarts a stream voice's decoding at ms.
  void seek_stream(Voice voice, VoiceInfo& v, int64_t ms);
  int64_t played_ms(const VoiceInfo& v) const;
  VoiceInfo* find(Voice voice);
  void record(std::string_view op, Voice voice, const VoiceInfo& v, int64_t value);
  Clock& clock_;
  std::map<Buffer, BufferInfo> buffers_;
  std::map<Voice, VoiceInfo> voices_;
  std::map<Voice, std::unique_ptr<PcmStream>> streams_;
  std::set<std::string, std::less<>> names_;  // every name ever played, for the call log
  uint32_t next_buffer_ = 1;
  uint32_t next_voice_ = 1;
};

// A braille display that keeps what it was given.
class RecordingBraille : public BrailleDisplay {
 public:
  void show(std::string_view text) override {
    shown.emplace_back(text);
    released = false;
  }
  void release() override { released = true; }
  std::vector<std::string> shown;
  bool released = false;
};

class ScriptedShell : public Shell {
 public:
  explicit ScriptedShell(Clock& clock) : clock_(clock) {}
  MessageAnswer message_box(std::string_view caption, std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  void set_clipboard(std::string_view text) override { clipboard = text; }
  bool open_url(std::string_view url) override {
    opened_urls.emplace_back(url);
    return true;
  }
  std::optional<ProcessId> spawn(const std::string& program,
                                 const std::vector<std::string>& args) override;
  bool running(ProcessId process) override;

  struct Box {
    std::string caption, text;
    MessageIcon icon;
    MessageButtons buttons;
  };
  struct Spawned {
    std::string program;
    std::vector<std::string> args;
    int64_t started_at;
  };
  std::vector<Box> boxes;
  MessageAnswer next_answer = MessageAnswer::Ok;
  std::string clipboard;
  std::vector<std::string> opened_urls;
  std::vector<Spawned> spawned;
  // Whether spawning succeeds, how long the program runs, and what it does while it runs.
  bool spawn_succeeds = true;
  int64_t spawn_runs_ms = 100;
  std::function<void(const Spawned&)> on_spawn;

 private:
  Clock& clock_;
};

// All headless services together.
class HeadlessPlatform {
 public:
  HeadlessPlatform()
      : window(clock), audio(clock), shell(clock), http(clock), platform_{clock,  window, reader,
                                                                          audio,  shell,  http,
                                                                          braille} {}
  Platform& platform() { return platform_; }

  VirtualClock clock;
  HeadlessWindow window;
  RecordingReader reader;
  HeadlessAudio audio;
  ScriptedShell shell;
  ScriptedHttp http;
  RecordingBraille braille;

 private:
  Platform platform_;
};

}  // namespace ambiora
