/*
 * Stands in for the window, sound and shell in virtual time, so that a script of keys runs without
 * real waiting. In this code only the window's wait moves the clock. Sound has no timer: a voice
 * remembers where and when it last started, and settle works out from the clock, when a method
 * needs it, how far it has played and whether it has ended. Voice calls pass through record, which
 * stamps them with the virtual time, and started programs likewise count as running by the clock
 * alone.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <limits>

namespace ambiora {

// --- window ---

bool HeadlessWindow::wait_event(int timeout_ms) {
  ++waits_;
  // Runs before the clock and the queue are read, so a key the callback presses now is applied in
  // this same wait.
  if (on_wait) on_wait();
  int64_t now = clock_.now_ms();
  // Apply every key event that is due; the snapshot latch keeps quick taps.
  bool handled = false;
  while (!events_.empty() && events_.front().at <= now) {
    KeyEvent e = events_.front();
    events_.pop_front();
    if (e.down)
      latch_.press(e.code);
    else
      latch_.release(e.code);
    // Counts from when the key was applied, so the idle time starts afresh after each scripted
    // event.
    last_activity_ = now;
    handled = true;
  }
  if (events_.empty() && now - last_activity_ >= idle_close_ms) close_requested_ = true;
  // Time passes as it would in the real wait: 1 ms at least, as the 1 ms wait always did; a
  // longer wait ends at its timeout, at the next scripted event or when the idle window closes.
  int64_t step = 1;
  // A long wait jumps in one step. At 1000 with a timeout of 50 and a key due at 1030, the clock
  // moves by 30 and the result is false; the next wait applies the key and returns true.
  if (timeout_ms != 0 && timeout_ms != 1 && !handled && !close_requested_) {
    int64_t until = timeout_ms < 0 ? std::numeric_limits<int64_t>::max() : now + timeout_ms;
    until = std::min(until, events_.empty() ? last_activity_ + idle_close_ms : events_.front().at);
    // The limit ends the wait as an event would, so the screen's pass runs there.
    if (wait_limit < until) {
      until = wait_limit;
      handled = true;
    }
    // A limit already reached gives zero or less; at least 1 keeps the clock moving forward.
    step = std::max<int64_t>(until - now, 1);
  }
  clock_.advance(step);
  return handled;
}

void HeadlessWindow::create_text_field() {
  has_field_ = true;
  field_text_.clear();
}

void HeadlessWindow::destroy_text_field() {
  has_field_ = false;
  field_focused_ = false;
  field_text_.clear();
}

void HeadlessWindow::press_at(int64_t at_ms, int code) {
  KeyEvent e{at_ms, code, true};
  // Finds the place after events of the same time, so keys scheduled for one moment are applied in
  // the order they were scripted.
  auto pos = std::upper_bound(events_.begin(), events_.end(), e,
                              [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
  events_.insert(pos, e);
  // Scheduling counts as activity at the present time, not at the time of the event.
  last_activity_ = clock_.now_ms();
}

void HeadlessWindow::release_at(int64_t at_ms, int code) {
  KeyEvent e{at_ms, code, false};
  // The same rule keeps a release behind its press when the hold time is 0.
  auto pos = std::upper_bound(events_.begin(), events_.end(), e,
                              [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
  events_.insert(pos, e);
  last_activity_ = clock_.now_ms();
}

void HeadlessWindow::tap(int code, int64_t hold_ms) {
  chord({code}, hold_ms);
}

void HeadlessWindow::chord(std::initializer_list<int> codes, int64_t hold_ms) {
  // With the clock at 100 and the last queued event at 130, the keys go down at 131 and, held for
  // 30, come up at 161.
  int64_t start = clock_.now_ms();
  // Queue after anything already scheduled, so successive taps happen one after another.
  if (!events_.empty()) start = std::max(start, events_.back().at + 1);
  for (int code : codes) press_at(start, code);
  for (int code : codes) release_at(start + hold_ms, code);
}

// --- audio ---

AudioOutput::Buffer HeadlessAudio::create_buffer(const Pcm& pcm, std::string_view name) {
  Buffer id = next_buffer_++;
  // Only the facts about the sound are kept, not its samples.
  buffers_[id] =
      BufferInfo{std::string(name), pcm.rate, pcm.channels, pcm.frames(), pcm.duration_ms()};
  return id;
}

void HeadlessAudio::destroy_buffer(Buffer buffer) {
  // Voices made from the buffer go on working, since create_voice copied its name, rate and
  // length.
  buffers_.erase(buffer);
}

AudioOutput::Voice HeadlessAudio::create_voice(Buffer buffer) {
  auto b = buffers_.find(buffer);
  if (b == buffers_.end()) return 0;
  Voice id = next_voice_++;
  VoiceInfo v;
  v.buffer = buffer;
  v.name = b->second.name;
  v.frequency = b->second.rate;
  // The log keeps views of names. Elements of a set stay where they are, so the view outlives both
  // the voice and its buffer.
  v.log_name = *names_.insert(b->second.name).first;
  v.rate = b->second.rate;
  v.length_ms = b->second.duration_ms;
  v.channels = b->second.channels;
  voices_[id] = v;
  record("create", id, voices_[id], 0);
  return id;
}

AudioOutput::Voice HeadlessAudio::create_stream_voice(std::unique_ptr<PcmStream> stream,
                                                      std::string_view name) {
  // The rate is later a divisor in fill_stream, so a stream without a positive one gets no voice.
  if (!stream || stream->rate() <= 0) return 0;
  Voice id = next_voice_++;
  VoiceInfo v;
  v.name = name;
  v.frequency = v.rate = stream->rate();
  v.log_name = *names_.insert(std::string(name)).first;
  v.length_ms = stream->length_ms();
  v.channels = stream->channels();
  v.streamed = true;
  voices_[id] = v;
  // Streams live in a map of their own because VoiceInfo has to stay copyable: play stores a copy
  // in started.
  streams_[id] = std::move(stream);
  record("create", id, voices_[id], 0);
  return id;
}

void HeadlessAudio::destroy_voice(Voice voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  record("destroy", voice, it->second, 0);
  voices_.erase(it);
  streams_.erase(voice);
}

HeadlessAudio::VoiceInfo* HeadlessAudio::find(Voice voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

void HeadlessAudio::record(std::string_view op, Voice voice, const VoiceInfo& v, int64_t value) {
  calls.push_back({op, voice, v.log_name, value, clock_.now_ms()});
  if (on_call) on_call(calls.back());
}

int64_t HeadlessAudio::played_ms(const VoiceInfo& v) const {
  // Valid only for a playing voice, as the clock runs on through a pause. From position 500, 1000
  // ms at twice the sound's own rate give 500 + 2000 = 2500 ms of sound time.
  int64_t elapsed = clock_.now_ms() - v.started_at;
  if (v.frequency > 0 && v.rate > 0) elapsed = elapsed * v.frequency / v.rate;
  return v.position_ms + elapsed;
}

void HeadlessAudio::seek_stream(Voice voice, VoiceInfo& v, int64_t ms) {
  PcmStream& stream = *streams_.at(voice);
  // -1 means that the end has not been met yet.
  v.stream_end_ms = -1;
  v.decoded_to_ms = ms;
  if (!stream.seek_ms(ms)) v.stream_end_ms = ms;  // nothing left to play from there
}

void HeadlessAudio::fill_stream(Voice voice, VoiceInfo& v, int64_t played) {
  PcmStream& stream = *streams_.at(voice);
  // At 22050 Hz a chunk is 2205 frames, or 100 ms. With 250 ms played and 600 decoded, one more
  // chunk reaches 700, past the goal of 650.
  const int64_t frames = std::max<int64_t>(1, v.rate * kStreamBufferMs / 1000);
  std::vector<int16_t> chunk(size_t(frames) * size_t(stream.channels()));
  bool rewound_empty = false;
  while (v.stream_end_ms < 0 && v.decoded_to_ms < played + kStreamBuffers * kStreamBufferMs) {
    size_t got = stream.read(chunk.data(), size_t(frames));
    if (got == 0) {
      // A loop starts over; a sound with nothing in it (or that cannot start over) ends.
      if (!v.loop || rewound_empty || !stream.seek_ms(0)) {
        v.stream_end_ms = v.decoded_to_ms;
        break;
      }
      // A second empty read straight after a rewind ends the loop, which would otherwise spin
      // forever on a stream without frames.
      rewound_empty = true;
      continue;
    }
    rewound_empty = false;
    v.decoded_frames += int64_t(got);
    // Keeps growing across loops, as the played time does, so the two can be compared without
    // wrapping.
    v.decoded_to_ms += int64_t(got) * 1000 / v.rate;
  }
  v.most_ahead_ms = std::max(v.most_ahead_ms, v.decoded_to_ms - played);
}

// A one-shot ends after its decoded length (a stream where its decoder ran dry), played at its
// current frequency.
void HeadlessAudio::settle(Voice voice, VoiceInfo& v) {
  if (v.state != VoiceState::Playing) return;
  int64_t played = played_ms(v);
  if (v.streamed) {
    fill_stream(voice, v, played);
    if (v.stream_end_ms >= 0 && played >= v.stream_end_ms) v.state = VoiceState::Stopped;
    return;
  }
  if (v.loop) return;
  int64_t elapsed = clock_.now_ms() - v.started_at;
  int64_t length = v.length_ms;
  // Here the length is turned into clock time: 1000 ms of sound at double frequency lasts 500 ms.
  if (v.frequency > 0 && v.rate > 0) length = length * v.rate / v.frequency;
  if (v.position_ms + elapsed >= length) v.state = VoiceState::Stopped;
}

void HeadlessAudio::play(Voice voice, bool loop) {
  auto* v = find(voice);
  if (!v) return;
  v->loop = loop;
  v->state = VoiceState::Playing;
  v->position_ms = 0;
  v->started_at = clock_.now_ms();
  v->ever_played = true;
  if (v->streamed) {
    seek_stream(voice, *v, 0);
    // Decodes the first chunks at once; an empty stream is already Stopped when the call is
    // logged.
    settle(voice, *v);
  }
  record("play", voice, *v, loop);
  started.push_back(*v);
}

void HeadlessAudio::pause(Voice voice) {
  auto* v = find(voice);
  if (!v) return;
  // A one-shot that has played out must become Stopped first, or it would be taken for playing and
  // paused.
  settle(voice, *v);
  if (v->state == VoiceState::Playing) {
    // A stream keeps its place in sound time; buffers keep the clock time they played.
    v->position_ms = v->streamed ? played_ms(*v) : v->position_ms + clock_.now_ms() - v->started_at;
    v->state = VoiceState::Paused;
  }
  record("pause", voice, *v, 0);
}

void HeadlessAudio::resume(Voice voice) {
  auto* v = find(voice);
  if (!v) return;
  settle(voice, *v);
  // A voice still playing keeps its start time; setting it anew would lose what has been played
  // since.
  if (v->state != VoiceState::Playing) {
    // A stream that was stopped, or played out, starts over as the real output's does.
    if (v->streamed && v->state == VoiceState::Stopped) {
      v->position_ms = 0;
      seek_stream(voice, *v, 0);
    }
    v->state = VoiceState::Playing;
    v->started_at = clock_.now_ms();
    if (v->streamed) settle(voice, *v);
  }
  record("resume", voice, *v, 0);
}

void HeadlessAudio::stop(Voice voice) {
  auto* v = find(voice);
  if (!v) return;
  v->state = VoiceState::Stopped;
  // A stream is not rewound here; the next play or resume does that.
  v->position_ms = 0;
  record("stop", voice, *v, 0);
}

void HeadlessAudio::set_position_ms(Voice voice, int64_t ms) {
  auto* v = find(voice);
  if (!v) return;
  v->position_ms = ms;
  v->started_at = clock_.now_ms();
  if (v->streamed) {
    // Chunks decoded ahead of the old place no longer count, so decoding starts over at the new
    // one.
    seek_stream(voice, *v, ms);
    settle(voice, *v);
  }
  record("position", voice, *v, ms);
}

void HeadlessAudio::set_placed(Voice voice, bool placed) {
  auto* v = find(voice);
  if (!v) return;
  v->placed = placed;
  record("placed", voice, *v, placed);
}

void HeadlessAudio::set_pan(Voice voice, int pan) {
  auto* v = find(voice);
  if (!v) return;
  v->pan = pan;
  record("pan", voice, *v, pan);
}

void HeadlessAudio::set_volume_mb(Voice voice, int millibels) {
  auto* v = find(voice);
  if (!v) return;
  v->volume_mb = millibels;
  record("volume", voice, *v, millibels);
}

void HeadlessAudio::set_frequency(Voice voice, int hz) {
  auto* v = find(voice);
  if (!v) return;
  settle(voice, *v);
  if (v->streamed && v->state == VoiceState::Playing) {
    // Fixes the sound time heard so far at the old frequency. After 400 ms at the normal rate,
    // doubling it would otherwise make those 400 count as 800.
    v->position_ms = played_ms(*v);
    v->started_at = clock_.now_ms();
  }
  v->frequency = hz;
  record("frequency", voice, *v, hz);
}

std::string HeadlessAudio::use_hrtf(std::string_view set) {
  const bool offered =
      std::find(hrtf_offered.begin(), hrtf_offered.end(), set) != hrtf_offered.end();
  hrtf_in_use = offered ? std::string(set) : std::string();
  // Belongs to no voice, so it is logged under handle 0; the value tells whether the set was
  // offered.
  calls.push_back({"hrtf", 0, {}, offered ? 1 : 0, clock_.now_ms()});
  return hrtf_in_use;
}

void HeadlessAudio::set_direction(Voice voice, SoundDirection direction) {
  auto* v = find(voice);
  if (!v) return;
  v->direction = direction;
  record("direction", voice, *v, 0);
}

int HeadlessAudio::frequency(Voice voice) {
  auto* v = find(voice);
  return v ? v->frequency : 0;
}

VoiceState HeadlessAudio::state(Voice voice) {
  auto* v = find(voice);
  if (!v) return VoiceState::Stopped;
  // Asking for the state also decodes a playing stream further, up to its lead over the present
  // play point.
  settle(voice, *v);
  return v->state;
}

// --- shell ---

MessageAnswer ScriptedShell::message_box(std::string_view caption, std::string_view text,
                                         MessageIcon icon, MessageButtons buttons) {
  boxes.push_back({std::string(caption), std::string(text), icon, buttons});
  return next_answer;
}

std::optional<ProcessId> ScriptedShell::spawn(const std::string& program,
                                              const std::vector<std::string>& args) {
  if (!spawn_succeeds) return std::nullopt;
  spawned.push_back({program, args, clock_.now_ms()});
  if (on_spawn) on_spawn(spawned.back());
  // The handle is the place in the list counted from 1, which running turns back into an index.
  return ProcessId(spawned.size());
}

bool ScriptedShell::running(ProcessId process) {
  if (process < 1 || process > ProcessId(spawned.size())) return false;
  // Started at 500 with a run time of 100, a program runs through 599 and has ended at 600.
  return clock_.now_ms() - spawned[process - 1].started_at < spawn_runs_ms;
}

}  // namespace ambiora
