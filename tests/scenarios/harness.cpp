/*
 * Builds a program context on the headless platform, with a recorder standing in for both the
 * window and the screen reader. Texts reach the recorder as a speech listener, while utterances
 * are caught on their way to the reader or the text field, so the two lists can differ in length.
 * The query methods read those lists, which grow for the harness's whole life and are not cleared
 * between runs.
 */
#include "harness.h"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>

#include "../temp_folder.h"
#include "app/startup.h"
#include "platform/file_io.h"

namespace ambiora::testing {

// Forwards every call to the headless window and reader, and notes each utterance that reaches
// the user (a library-mode output or a text put into the text field) and each text said.
class Harness::SpeechRecorder : public Window, public ScreenReader, public SpeechListener {
 public:
  // Only the window and reader slots point at this object; clock, audio, shell, http and braille
  // are the headless ones themselves, so calls to those go unrecorded.
  explicit SpeechRecorder(HeadlessPlatform& hp)
      : hp_(hp), platform_{hp.clock, *this, *this, hp.audio, hp.shell, hp.http, hp.braille} {}
  Platform& platform() { return platform_; }
  std::vector<std::string> texts;
  std::vector<int64_t> times;  // the clock when each text was said
  std::vector<std::string> utterances;

  // Both lists grow together, so times[i] belongs to texts[i].
  void on_text(std::string_view text) override {
    texts.emplace_back(text);
    times.push_back(hp_.clock.now_ms());
  }

  bool wait_event(int timeout_ms) override { return hp_.window.wait_event(timeout_ms); }
  bool close_requested() const override { return hp_.window.close_requested(); }
  bool foreground() const override { return hp_.window.foreground(); }
  KeySnapshot take_key_snapshot() override { return hp_.window.take_key_snapshot(); }
  void hide() override { hp_.window.hide(); }
  void show_and_raise() override { hp_.window.show_and_raise(); }
  void set_title(std::string_view title) override { hp_.window.set_title(title); }
  bool has_text_field() const override { return hp_.window.has_text_field(); }
  void create_text_field() override { hp_.window.create_text_field(); }
  void destroy_text_field() override { hp_.window.destroy_text_field(); }
  // Setting an empty text is noted as an utterance too.
  void set_text_field(std::string_view text) override {
    utterances.emplace_back(text);
    hp_.window.set_text_field(text);
  }
  void focus_text_field() override { hp_.window.focus_text_field(); }

  void load() override { hp_.reader.load(); }
  void silence() override { hp_.reader.silence(); }
  std::string unavailable_reason() const override { return hp_.reader.unavailable_reason(); }
  void output(std::string_view text, bool interrupt) override {
    utterances.emplace_back(text);
    hp_.reader.output(text, interrupt);
  }

 private:
  HeadlessPlatform& hp_;
  Platform platform_;
};

namespace {

std::filesystem::path make_temp_folder() {
  std::filesystem::path folder = testing_support::make_temp_folder("ambiora-test-");
  if (folder.empty()) throw std::runtime_error("cannot create a temporary folder");
  return folder;
}

}  // namespace

// Members are built in the header's order: hp, dir, recorder_, ctx. The context takes the
// recorder's platform, so recorder_ must stay declared before ctx, which also makes it outlive ctx
// on destruction.
Harness::Harness()
    : dir(make_temp_folder()),
      recorder_(std::make_unique<SpeechRecorder>(hp)),
      ctx(recorder_->platform(), AppConfig{}) {
  ctx.work_dir = dir;
  ctx.program_folder = dir;
  ctx.data_folder = dir / "data";
  // Without this, spoken(), spoken_at(), last_spoken() and said() would find nothing, though
  // utterances() would still fill.
  ctx.speech.add_listener(*recorder_);
  create_pools(ctx);
}

Harness::~Harness() {
  std::error_code ec;
  ambiora::remove_tree(dir);
}

std::vector<std::string> Harness::spoken() const {
  return recorder_->texts;
}

std::vector<std::string> Harness::utterances() const {
  return recorder_->utterances;
}

std::vector<int64_t> Harness::spoken_at() const {
  return recorder_->times;
}

// An empty result means either that nothing was said or that the last text was itself empty.
std::string Harness::last_spoken() const {
  return recorder_->texts.empty() ? std::string() : recorder_->texts.back();
}

// Matches a whole text exactly, not a part of one, anywhere since construction.
bool Harness::said(std::string_view text) const {
  return std::find(recorder_->texts.begin(), recorder_->texts.end(), text) !=
         recorder_->texts.end();
}

int Harness::run(Next first) {
  return run_screens(ctx, std::move(first));
}

}  // namespace ambiora::testing
