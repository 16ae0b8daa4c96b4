#pragma once
// What the player hears and where they are, millisecond by millisecond, as lines of text: every
// change of a sound that can be heard (started, moved in pan, volume or pitch, paused, cut off),
// every text said, and the player's position and health. The clock only moves inside a window
// wait, so everything between two waits happened at the same time; the lines of one millisecond
// are put in a fixed order, since nothing within it can be heard in order. A sound that ends by
// itself makes no line, nor does releasing it afterwards.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace ambiora::testing {

class HeardTimeline {
 public:
  explicit HeardTimeline(Harness& h) : h_(h) {
    h_.audio().on_call = [this](const HeadlessAudio::Call& call) { noticed(call); };
    chained_wait_ = h_.window().on_wait;
    h_.window().on_wait = [this] {
      if (chained_wait_) chained_wait_();
      flush();
    };
    spoken_seen_ = h_.spoken().size();
  }
  ~HeardTimeline() {
    h_.audio().on_call = nullptr;
    h_.window().on_wait = chained_wait_;
  }

  // The lines so far, with what happened since the last wait.
  const std::vector<std::string>& lines() {
    flush();
    return lines_;
  }

 private:
  struct Heard {
    HeadlessAudio::VoiceInfo info;
    bool alive = false;
  };

  // Whether the voice is heard at time t: playing, and a one-shot not yet played out (the
  // headless output's own rule for the end of a sound).
  static bool audible(const HeadlessAudio::VoiceInfo& v, int64_t t) {
    if (v.state != VoiceState::Playing) return false;
    if (v.loop) return true;
    int64_t length = v.length_ms;
    if (v.frequency > 0 && v.rate > 0) length = length * v.rate / v.frequency;
    return v.position_ms + (t - v.started_at) < length;
  }

  static std::string describe(const HeadlessAudio::VoiceInfo& v) {
    std::string text = v.name + (v.loop ? " loop" : "") + " pan " + std::to_string(v.pan) +
                       " vol " + std::to_string(v.volume_mb) + " hz " +
                       std::to_string(v.frequency) + " from " +
                       std::to_string(v.started_at - v.position_ms);
    return text;
  }

  // What a voice sounds like at time t: its description, "paused", or "" when silent.
  static std::string heard_as(const Heard& h, int64_t t) {
    if (!h.alive) return {};
    if (h.info.state == VoiceState::Paused) return describe(h.info) + " paused";
    return audible(h.info, t) ? describe(h.info) : std::string();
  }

  void noticed(const HeadlessAudio::Call& call) {
    Heard& heard = voices_[call.voice];
    if (call.op == "destroy") {
      heard.alive = false;
    } else {
      const auto found = h_.audio().voices().find(call.voice);
      if (found == h_.audio().voices().end()) return;
      heard.info = found->second;
      heard.alive = true;
    }
    touched_.insert(call.voice);
  }

  void flush() {
    const int64_t t = h_.hp.clock.now_ms();
    std::vector<std::string> now;
    for (AudioOutput::Voice voice : touched_) {
      Heard& heard = voices_[voice];
      std::string& last = last_heard_[voice];
      // A one-shot that has played out since it last changed was silent before this moment.
      if (!last.empty() && last_info_[voice].state == VoiceState::Playing &&
          !audible(last_info_[voice], t))
        last.clear();
      std::string current = heard_as(heard, t);
      if (current != last) {
        const std::string& named = current.empty() ? last : current;
        now.push_back(current.empty() ? "cut " + named.substr(0, named.find(' ')) : current);
        last = current;
      }
      last_info_[voice] = heard.info;
      if (!heard.alive) {
        voices_.erase(voice);
        last_heard_.erase(voice);
        last_info_.erase(voice);
      }
    }
    touched_.clear();
    std::sort(now.begin(), now.end());
    const std::vector<std::string> said = h_.spoken();
    for (; spoken_seen_ < said.size(); ++spoken_seen_) now.push_back("say " + said[spoken_seen_]);
    const Player& p = h_.ctx.world.player;
    const std::string place = "at " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                              std::to_string(p.z) + " health " + std::to_string(p.health);
    if (place != last_place_) now.push_back(last_place_ = place);
    for (const std::string& line : now) lines_.push_back(std::to_string(t) + " " + line);
  }

  Harness& h_;
  std::function<void()> chained_wait_;
  std::map<AudioOutput::Voice, Heard> voices_;
  std::map<AudioOutput::Voice, std::string> last_heard_;
  std::map<AudioOutput::Voice, HeadlessAudio::VoiceInfo> last_info_;
  std::set<AudioOutput::Voice> touched_;
  std::vector<std::string> lines_;
  std::string last_place_;
  size_t spoken_seen_ = 0;
};

}  // namespace ambiora::testing
