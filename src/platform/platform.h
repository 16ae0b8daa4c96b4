#pragma once
// The services Ambiora needs from the system, each behind a small interface. The real backends
// (GTK 3, speech-dispatcher, OpenAL Soft, POSIX, libcurl) live in gtk/, speech/, openal/, posix/
// and http/; headless/ holds the twins that tests drive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "platform/key_latch.h"

namespace ambiora {

// The one millisecond clock everything reads.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t now_ms() = 0;
};

// The main window: events, focus, keyboard, visibility, and the text field of text mode.
class Window {
 public:
  virtual ~Window() = default;
  // Waits for one window event and handles it, or until timeout_ms milliseconds have passed,
  // whichever comes first; 0 handles only what is already waiting, and kUntilEvent waits for an
  // event however long it takes. True when it handled an event. Every screen's pass is paced by
  // this wait: an event must end it at once, and without one it lasts its whole timeout (a 1 ms
  // wait is the game's frame).
  virtual bool wait_event(int timeout_ms) = 0;
  static constexpr int kUntilEvent = -1;
  // True once the user asked to close the window.
  virtual bool close_requested() const = 0;
  // Whether the window is active (the keyboard is read only then).
  virtual bool foreground() const = 0;
  virtual KeySnapshot take_key_snapshot() = 0;
  virtual void hide() = 0;
  virtual void show_and_raise() = 0;
  // The window's title, which screen readers say when the window gets the focus.
  virtual void set_title(std::string_view title) = 0;
  // The single-line text field of text mode: created on demand, focused, never edited by keys.
  virtual bool has_text_field() const = 0;
  virtual void create_text_field() = 0;
  virtual void destroy_text_field() = 0;
  // Puts the text in the field and has the user's screen reader say it (after what it is
  // saying; its own key handling cuts it off), whether or not a key caused the change.
  virtual void set_text_field(std::string_view text) = 0;
  virtual void focus_text_field() = 0;
};

// The screen-reader service of library mode: silence and interrupting output.
class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  virtual void load() = 0;
  virtual void silence() = 0;
  // interrupt: cut off what this program is saying; otherwise the text follows it.
  virtual void output(std::string_view text, bool interrupt) = 0;
  // Why the service cannot speak (no service to reach, no voice), once that is known; empty
  // while it speaks or may still.
  virtual std::string unavailable_reason() const { return {}; }
};

// Decoded sound data: interleaved signed 16-bit samples.
struct Pcm {
  int channels = 1;
  int rate = 22050;
  std::vector<int16_t> samples;
  int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
  int64_t duration_ms() const { return rate > 0 ? frames() * 1000 / rate : 0; }
};

// A sound decoded while it plays, for sounds too long to hold decoded whole. Frames come in
// order from the first; one caller at a time (the output reads it from its own thread).
class PcmStream {
 public:
  virtual ~PcmStream() = default;
  virtual int channels() const = 0;  // 1 or 2
  virtual int rate() const = 0;
  // The length the file declares, in milliseconds; -1 when it does not say.
  virtual int64_t length_ms() const = 0;
  // Up to max_frames frames (channels() samples each) into out; 0 at the end or on damage.
  virtual size_t read(int16_t* out, size_t max_frames) = 0;
  // Continues from the frame at ms (0 starts over); false when that place cannot be reached.
  virtual bool seek_ms(int64_t ms) = 0;
};

enum class VoiceState { Stopped, Playing, Paused };

// Where a placed voice is heard from, in the listener's own frame and in tiles: to the right,
// above, ahead (negative values: left, below, behind). All zero: at the listener itself.
struct SoundDirection {
  float right = 0, up = 0, ahead = 0;
  bool operator==(const SoundDirection&) const = default;
};

// The audio output. Buffers hold decoded sound and are shared; a voice plays one buffer, or
// decodes its own stream as it plays. Handle 0 means none.
class AudioOutput {
 public:
  using Buffer = uint32_t;
  using Voice = uint32_t;
  virtual ~AudioOutput() = default;
  // name is only a label (the file the sound came from), kept for diagnostics and tests.
  virtual Buffer create_buffer(const Pcm& pcm, std::string_view name) = 0;
  virtual void destroy_buffer(Buffer buffer) = 0;
  virtual Voice create_voice(Buffer buffer) = 0;
  // A voice that plays a stream, decoding it a little ahead of what is heard; 0 when it cannot.
  virtual Voice create_stream_voice(std::unique_ptr<PcmStream> stream, std::string_view name) = 0;
  virtual void destroy_voice(Voice voice) = 0;
  virtual void play(Voice voice, bool loop) = 0;
  virtual void pause(Voice voice) = 0;
  virtual void resume(Voice voice) = 0;
  virtual void stop(Voice voice) = 0;
  virtual void set_position_ms(Voice voice, int64_t ms) = 0;
  // A placed voice is heard from one point (around the listener): a stereo sound is mixed down.
  // An unplaced voice keeps a stereo sound's two channels as long as its pan is 0. Voices start
  // unplaced.
  virtual void set_placed(Voice voice, bool placed) = 0;
  // pan -100 (left) .. 100 (right)
  virtual void set_pan(Voice voice, int pan) = 0;
  // hundredths of a decibel relative to the file: 0 unchanged, above 0 louder, -10000 silent
  virtual void set_volume_mb(Voice voice, int millibels) = 0;
  virtual void set_frequency(Voice voice, int hz) = 0;
  virtual int frequency(Voice voice) = 0;
  virtual VoiceState state(Voice voice) = 0;

  // Spatial hearing. By default a placed voice is heard by its pan; an output may also offer
  // HRTF data sets (head-related transfer functions), through which every placed voice is heard
  // from its own direction. Unplaced voices are never heard through an HRTF.
  // The names of the sets this output can use, in its own order; empty when it has none.
  virtual std::vector<std::string> hrtf_sets() { return {}; }
  // Hears placed voices through the named set, or by their pan when set is empty; voices go on
  // playing. Returns the set in use afterwards: "" when it is the pan, also when the set asked
  // for could not be used.
  virtual std::string use_hrtf(std::string_view set) { return {}; }
  // The direction a placed voice comes from, heard while an HRTF set is in use.
  virtual void set_direction(Voice voice, SoundDirection direction) {}
};

// A braille display that shows what the program says. show() never waits for the display;
// without one, nothing happens.
class BrailleDisplay {
 public:
  virtual ~BrailleDisplay() = default;
  // Shows the text on the display in place of what it showed (the latest text wins).
  virtual void show(std::string_view text) = 0;
  // Gives the display back to the system and the other programs until show() is called again.
  virtual void release() = 0;
};

// What a platform without a braille output has.
class NoBrailleDisplay : public BrailleDisplay {
 public:
  void show(std::string_view) override {}
  void release() override {}
};

enum class MessageIcon { Error, Information, Warning };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No, Closed };

using ProcessId = int64_t;

// Desktop services: message boxes, clipboard, web addresses, starting programs.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual MessageAnswer message_box(std::string_view caption, std::string_view text,
                                    MessageIcon icon, MessageButtons buttons) = 0;
  virtual void set_clipboard(std::string_view text) = 0;
  virtual bool open_url(std::string_view url) = 0;
  // Starts program with the given arguments (never through a shell); nullopt when it cannot.
  virtual std::optional<ProcessId> spawn(const std::string& program,
                                         const std::vector<std::string>& args) = 0;
  // Whether the started program still runs; reaps it once it has ended.
  virtual bool running(ProcessId process) = 0;
};

// One set of services, borrowed by the application for its lifetime.
struct Platform {
  Clock& clock;
  Window& window;
  ScreenReader& reader;
  AudioOutput& audio;
  Shell& shell;
  HttpClient& http;
  BrailleDisplay& braille;
};

}  // namespace ambiora
