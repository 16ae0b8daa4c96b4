#pragma once
// Everything Ambiora says goes through speak: to the screen reader (library mode) or into the
// window's text field that the user's screen reader reads (text mode).
//
// Texts are said by passes: the texts of one pass of a screen go out together, in order, as one
// utterance joined with ". ", when the pass ends (end_pass, before the screen waits). An
// utterance cuts off what is being said only when the user pressed a key since the one before;
// otherwise it is said after it, so a message followed at once by the next screen's title is
// heard whole. When the speech service cannot speak (no daemon, no voice), speech moves to the
// text field for the rest of the run, with one line on standard error that says why.
//
// Listeners hear every text as it is said, one call per speak (the AMBIORA_SPEECH_LOG file is
// one of them), and every utterance as it goes out.
//
// In library mode every utterance also goes to the braille display, as a screen reader's library
// would send it there; in text mode the user's screen reader brailles the text field itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ambiora {

// Where speech goes: the screen reader through its library, or the window's text field that the
// user's screen reader reads. The numbers are the settings file's UseTolk values.
enum class SpeechMode : int64_t { Text = 0, ScreenReader = 1 };

class SpeechListener {
 public:
  virtual ~SpeechListener() = default;
  // One text, as speak was given it.
  virtual void on_text(std::string_view /*text*/) {}
  // One utterance as it goes out; interrupt: it cuts off what was being said.
  virtual void on_utterance(std::string_view /*utterance*/, bool /*interrupt*/) {}
};

class Speech {
 public:
  explicit Speech(Platform& platform);
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  // Keeps text for the utterance of this pass. The empty text says nothing but makes the
  // utterance cut off what is being said (so a pass of only "" silences).
  void speak(std::string_view text, SpeechMode mode);
  // The pass ends: what it said goes out. presses: the keyboard's press count (Keyboard::
  // presses); a change since the last utterance makes the next one interrupt.
  void end_pass(uint64_t presses);
  // The game's Control key: one silence, only once the library was loaded.
  void silence();
  bool loaded() const { return reader_loaded_; }
  // Whether speech went to the text field because the speech service could not speak.
  bool fell_back() const { return fell_back_; }

  // The last text given to speak, and the last utterance that went out.
  const std::string& last_text() const { return last_text_; }
  const std::string& last_utterance() const { return last_utterance_; }
  // The last utterance that said something (what the repeat key says again).
  const std::string& last_words() const { return last_words_; }

  // Whether library mode also writes to the braille display (on unless the player turns it off).
  void set_braille(bool on);
  bool braille() const { return braille_on_; }

  // Listeners are borrowed; they must outlive this object or be removed first.
  void add_listener(SpeechListener& listener);
  void remove_listener(SpeechListener& listener);

  static constexpr std::string_view kJoin = ". ";

 private:
  void send(SpeechMode mode, bool interrupt);
  void to_reader(std::string_view utterance, bool interrupt);
  void to_text_field(std::string_view utterance);
  // Moves to the text field once the reader says it cannot speak; true when it did just now.
  bool check_reader();
  // In library mode the display follows the utterances (also when speech fell back to the text
  // field); in text mode it is given back.
  void to_braille(std::string_view utterance, bool library_mode);

  Platform& platform_;
  bool reader_loaded_ = false;
  bool fell_back_ = false;
  // The utterance being gathered in this pass.
  std::string pending_;
  bool pending_any_ = false;        // some text was said in this pass
  bool pending_interrupt_ = false;  // an empty text asked to cut off what is being said
  SpeechMode pending_mode_ = SpeechMode::ScreenReader;
  uint64_t presses_at_last_ = 0;
  bool said_anything_ = false;
  std::string last_text_, last_utterance_, last_words_;
  bool braille_on_ = true;
  bool braille_held_ = false;  // the display shows one of our utterances
  std::vector<SpeechListener*> listeners_;
  std::FILE* log_ = nullptr;
};

}  // namespace ambiora
