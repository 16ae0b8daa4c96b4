#include "harness.h"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>

#include "app/startup.h"

namespace ambiora::testing {

// Forwards every call to the headless window and reader, and notes each text that reaches the
// user: a library-mode output or a text put into the text field.
class Harness::SpeechRecorder : public Window, public ScreenReader {
 public:
  explicit SpeechRecorder(HeadlessPlatform& hp)
      : hp_(hp), platform_{hp.clock, *this, *this, hp.audio, hp.shell, hp.http} {}
  Platform& platform() { return platform_; }
  std::vector<std::string> texts;
  std::vector<int64_t> times;  // the clock when each text was said

  bool wait_event(int timeout_ms) override { return hp_.window.wait_event(timeout_ms); }
  bool close_requested() const override { return hp_.window.close_requested(); }
  bool foreground() const override { return hp_.window.foreground(); }
  KeySnapshot take_key_snapshot() override { return hp_.window.take_key_snapshot(); }
  void hide() override { hp_.window.hide(); }
  void show_and_raise() override { hp_.window.show_and_raise(); }
  bool has_text_field() const override { return hp_.window.has_text_field(); }
  void create_text_field() override { hp_.window.create_text_field(); }
  void destroy_text_field() override { hp_.window.destroy_text_field(); }
  void set_text_field(std::string_view text) override {
    texts.emplace_back(text);
    times.push_back(hp_.clock.now_ms());
    hp_.window.set_text_field(text);
  }
  void focus_text_field() override { hp_.window.focus_text_field(); }

  void load() override { hp_.reader.load(); }
  void silence() override { hp_.reader.silence(); }
  void output(std::string_view text, bool interrupt) override {
    texts.emplace_back(text);
    times.push_back(hp_.clock.now_ms());
    hp_.reader.output(text, interrupt);
  }

 private:
  HeadlessPlatform& hp_;
  Platform platform_;
};

namespace {

std::filesystem::path make_temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ambiora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

}  // namespace

Harness::Harness()
    : dir(make_temp_folder()),
      recorder_(std::make_unique<SpeechRecorder>(hp)),
      ctx(recorder_->platform(), AppConfig{}) {
  ctx.work_dir = dir;
  ctx.program_folder = dir;
  ctx.data_folder = dir / "data";
  create_pools(ctx);
}

Harness::~Harness() {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::vector<std::string> Harness::spoken() const {
  return recorder_->texts;
}

std::vector<int64_t> Harness::spoken_at() const {
  return recorder_->times;
}

std::string Harness::last_spoken() const {
  return recorder_->texts.empty() ? std::string() : recorder_->texts.back();
}

bool Harness::said(std::string_view text) const {
  return std::find(recorder_->texts.begin(), recorder_->texts.end(), text) !=
         recorder_->texts.end();
}

int Harness::run(Next first) {
  return run_screens(ctx, std::move(first));
}

}  // namespace ambiora::testing
