/*
 * Keeps a list of items and a current position, and turns key presses into moves that are heard.
 * run() blocks in a loop: each pass waits, reads the keys if the window is in front, moves
 * current_ and lets announce() speak or play the item there. Positions count from 1, and 0 means
 * that no item has been reached yet. The position, the prefix and the repeat state are members, so
 * they last from one run() to the next; clear() resets the first two.
 */
#include "ui/menu.h"

#include <cctype>

#include "ui/key_help.h"
#include "world/session.h"

namespace ambiora {
namespace {

constexpr int64_t kRepeatDelayMs = 500;
constexpr int64_t kFirstRepeatMs = 100;
constexpr int64_t kFastestRepeatMs = 30;
constexpr int kPageStep = 18;
constexpr std::string_view kSearchable = "abcdefghijklmnopqrstuvwxyz1234567890";

void play_interface(Session& ctx, std::string_view sound) {
  if (!sound.empty()) ctx.pools.play(kInterfacePool, {.file = sound});
}

}  // namespace

Menu::Menu() {
  clear();
}

void Menu::clear() {
  // The empty item at index 0 makes positions start at 1: after two add_item() calls items_ holds
  // 3 entries and last() is 2.
  items_.assign(1, MenuItem{"", "", Selectable::No, false});
  made_count_ = 0;
  make_item_ = nullptr;
  current_ = 0;
  prefix_.clear();
  adjust_ = nullptr;
}

// The wording depends on adjust_ just as the key handling in run() does, so a change to the keys
// there has to be made here too.
std::vector<std::string> Menu::key_help() const {
  std::vector<std::string> keys;
  if (adjust_) {
    keys = {"Up arrow: the previous item.", "Down arrow: the next item.",
            "Left arrow: lowers the value of the item, or takes the one before.",
            "Right arrow: raises the value of the item, or takes the next one."};
  } else {
    keys = {"Up or Left arrow: the previous item.", "Down or Right arrow: the next item."};
  }
  for (std::string_view key :
       {"Page Up: 18 items up.", "Page Down: 18 items down.", "Home: the first item.",
        "End: the last item.", "A letter or a digit: the next item that begins with it.",
        "Enter: chooses the item.", "Escape: goes back."})
    keys.emplace_back(key);
  for (std::string& key : shared_key_help()) keys.push_back(std::move(key));
  return keys;
}

void Menu::add_item(std::string_view text, std::string_view id, Selectable selectable,
                    bool spoken) {
  items_.push_back(MenuItem{std::string(id), std::string(text), selectable, spoken});
}

void Menu::add_items(size_t count, std::function<MenuItem(size_t)> item_at) {
  made_count_ = count;
  make_item_ = std::move(item_at);
}

// Made items follow the stored ones: with 3 entries in items_ and 5 made, position 3 asks for
// make_item_(0) and position 7 for make_item_(4). Other positions outside the list, negative ones
// included, end in at(), which throws.
MenuItem Menu::item(int position) const {
  if (position >= 0 && size_t(position) >= items_.size() &&
      size_t(position) - items_.size() < made_count_)
    return make_item_(size_t(position) - items_.size());
  return items_.at(size_t(position));
}

void Menu::announce(Session& ctx, std::string_view move_sound) {
  if (current_ < 1 || current_ > last()) return;
  const MenuItem item = this->item(current_);
  if (prefix_.empty() || item.spoken) {
    // A sound left from the item before would otherwise go on under the speech.
    if (!prefix_.empty() && last_item_sound_ >= 0 &&
        ctx.pools.playing(kEnvironmentPool, last_item_sound_))
      ctx.pools.stop(kEnvironmentPool, last_item_sound_);
    play_interface(ctx, move_sound);
    ctx.speak(item.text);
  } else {
    // With a prefix the text is the rest of a sound name, and the sound itself is the
    // announcement, so move_sound is not played.
    if (last_item_sound_ >= 0) ctx.pools.stop(kEnvironmentPool, last_item_sound_);
    last_item_sound_ = ctx.pools.play(kEnvironmentPool, {.file = prefix_ + item.text});
  }
}

int Menu::run(Session& ctx, std::string_view title, std::string_view move_sound,
              std::string_view select_sound, std::string_view prefix) {
  ctx.speak(title);
  // An empty prefix leaves the one from an earlier run in force until clear().
  if (!prefix.empty()) prefix_ = prefix;
  Keyboard& kb = ctx.keyboard;

  auto up = [&] {
    // From position 0 Up goes to the last item, but from item 1 it stays there: the list does not
    // wrap.
    if (current_ <= 0) {
      current_ = last();
      announce(ctx, move_sound);
    } else if (current_ > 1) {
      --current_;
      announce(ctx, move_sound);
    }
  };
  auto down = [&] {
    if (current_ < last()) {
      ++current_;
      announce(ctx, move_sound);
    }
  };
  auto pressed = [&] {
    repeating_ = 0;
    repeat_interval_ = kFirstRepeatMs;
    press_time_ = ctx.now();
  };
  auto repeat = [&](auto&& move) {
    int64_t now = ctx.now();
    // The press itself has already moved once; holding the key adds steps only after 500 ms.
    if (repeating_ == 0 && now - press_time_ >= kRepeatDelayMs) repeating_ = 1;
    if (repeating_ == 1 && now - last_repeat_ >= repeat_interval_) {
      last_repeat_ = now;
      // The gap shrinks by 1 ms with each step, from 100 ms down to 30 ms after 70 steps.
      if (repeat_interval_ > kFastestRepeatMs) --repeat_interval_;
      // Each repeated step is the user's doing, as a press would be: it cuts off the last item.
      ctx.keyboard.count_press();
      move();
    }
  };

  for (;;) {
    // A pass comes with each window event, and every millisecond while a key is down (held
    // arrows repeat).
    ctx.wait_until(Session::kNothingDue);
    if (ctx.platform.window.foreground()) {
      kb.snapshot();
      if (kb.key_once(keys::Enter)) {
        bool selectable =
            current_ > 0 && current_ <= last() && item(current_).selectable == Selectable::Yes;
        // On a line that only informs, or before any item, Enter is ignored and the menu goes on.
        if (selectable) {
          play_interface(ctx, select_sound);
          return current_;
        }
      }
      if (kb.key_once(keys::F2)) say_again(ctx);
      if (key_help_ && kb.key_once(keys::F1)) {
        show_key_help(ctx, "Menu keys. Arrows read them; Escape goes back.", key_help());
        // Back where the player was: the item, or the menu's title before any item.
        if (current_ > 0)
          ctx.speak(item(current_).text);
        else
          ctx.speak(title);
      }
      // In a menu of values Left and Right change the value; they move in every other menu.
      const bool sideways_move = !adjust_;
      if (kb.key_once(keys::Up) || (sideways_move && kb.key_once(keys::Left))) {
        pressed();
        up();
      }
      if (kb.key_once(keys::Down) || (sideways_move && kb.key_once(keys::Right))) {
        pressed();
        down();
      }
      // Nothing is announced here after a change, so speaking the new value is left to the
      // callback.
      if (adjust_ && current_ > 0) {
        if (kb.key_once(keys::Left)) adjust_(current_, -1);
        if (kb.key_once(keys::Right)) adjust_(current_, 1);
      }
      if (kb.key_held(keys::Up) || (sideways_move && kb.key_held(keys::Left))) repeat(up);
      if (kb.key_held(keys::Down) || (sideways_move && kb.key_held(keys::Right))) repeat(down);
      // From item 19 this reaches item 1; from 18 or lower the position stays.
      if (kb.key_once(keys::PageUp) && current_ > kPageStep) {
        current_ -= kPageStep;
        announce(ctx, move_sound);
      }
      if (kb.key_once(keys::PageDown) && current_ < last() - kPageStep) {
        current_ += kPageStep;
        announce(ctx, move_sound);
      }
      if (kb.key_once(keys::Home)) {
        current_ = 1;
        announce(ctx, move_sound);
      }
      if (kb.key_once(keys::End)) {
        current_ = last();
        announce(ctx, move_sound);
      }
      if (kb.key_once(keys::Escape)) return kCancelled;
    }

    std::string c = kb.typed_char();
    if (c.size() == 1 && kSearchable.find(c[0]) != std::string_view::npos) {
      int count = last();
      // The current item is tried last, so repeating a letter walks through the matches and a sole
      // match is announced again. With 5 items and current_ 3 the order is 4, 5, 1, 2, 3. An empty
      // menu skips the loop, so there is no division by zero.
      for (int step = 1; step <= count; ++step) {
        // current + 1 .. last, then 1 .. current
        int position = (current_ + step - 1) % count + 1;
        const MenuItem candidate = item(position);
        const std::string_view text = candidate.text;
        // The cast matters because tolower() is undefined for negative values, which bytes of
        // non-ASCII text can be.
        if (!text.empty() && std::tolower(static_cast<unsigned char>(text.front())) == c[0]) {
          current_ = position;
          announce(ctx, move_sound);
          break;
        }
      }
    }
  }
}

}  // namespace ambiora
