#include "ui/menu.h"

#include <cctype>

#include "app/context.h"

namespace ambiora {
namespace {

constexpr int64_t kRepeatDelayMs = 500;
constexpr int64_t kFirstRepeatMs = 100;
constexpr int64_t kFastestRepeatMs = 30;
constexpr int kPageStep = 18;
constexpr std::string_view kSearchable = "abcdefghijklmnopqrstuvwxyz1234567890";

void playinterface(Context& ctx, std::string_view sound) {
  if (!sound.empty()) ctx.pools.poolplay(1, sound, 0, 0, 0, 0, 0, 100);
}

}  // namespace

Menu::Menu() {
  clearmenu();
}

void Menu::clearmenu() {
  items_.assign(1, MenuItem{"", "", 0, 0});
  current_ = 0;
  prefix_.clear();
}

void Menu::additem(std::string_view text, std::string_view id, int selectable, int spoken) {
  items_.push_back(MenuItem{std::string(id), std::string(text), selectable, spoken});
}

void Menu::announce(Context& ctx, std::string_view movesound) {
  if (current_ < 1 || current_ > last()) return;
  const MenuItem& item = items_[current_];
  if (prefix_.empty() || item.spoken == 1) {
    if (!prefix_.empty() && lastitemsound_ >= 0 && ctx.pools.poolplaying(0, lastitemsound_))
      ctx.pools.poolstop(0, lastitemsound_);
    playinterface(ctx, movesound);
    ctx.speak(item.text);
  } else {
    if (lastitemsound_ >= 0) ctx.pools.poolstop(0, lastitemsound_);
    lastitemsound_ = ctx.pools.poolplay(0, prefix_ + item.text, 0, 0, 0, 0, 0, 100);
  }
}

int Menu::runmenu(Context& ctx, std::string_view title, std::string_view movesound,
                  std::string_view selectsound, std::string_view prefix) {
  ctx.speak(title);
  if (!prefix.empty()) prefix_ = prefix;
  Keyboard& kb = ctx.keyboard;

  auto up = [&] {
    if (current_ <= 0) {
      current_ = last();
      announce(ctx, movesound);
    } else if (current_ > 1) {
      --current_;
      announce(ctx, movesound);
    }
  };
  auto down = [&] {
    if (current_ < last()) {
      ++current_;
      announce(ctx, movesound);
    }
  };
  auto pressed = [&] {
    repeating_ = 0;
    repeatinterval_ = kFirstRepeatMs;
    presstime_ = ctx.now();
  };
  auto repeat = [&](auto&& move) {
    int64_t now = ctx.now();
    if (repeating_ == 0 && now - presstime_ >= kRepeatDelayMs) repeating_ = 1;
    if (repeating_ == 1 && now - lastrepeat_ >= repeatinterval_) {
      lastrepeat_ = now;
      if (repeatinterval_ > kFastestRepeatMs) --repeatinterval_;
      move();
    }
  };

  for (;;) {
    ctx.pump();
    if (ctx.platform.window.foreground()) {
      kb.snapshot();
      if (kb.keyonce(keys::Enter)) {
        bool selectable = current_ > 0 && current_ <= last() && items_[current_].selectable == 1;
        if (selectable) {
          playinterface(ctx, selectsound);
          return current_;
        }
      }
      if (kb.keyonce(keys::Up) || kb.keyonce(keys::Left)) {
        pressed();
        up();
      }
      if (kb.keyonce(keys::Down) || kb.keyonce(keys::Right)) {
        pressed();
        down();
      }
      if (kb.keyheld(keys::Up) || kb.keyheld(keys::Left)) repeat(up);
      if (kb.keyheld(keys::Down) || kb.keyheld(keys::Right)) repeat(down);
      if (kb.keyonce(keys::PageUp) && current_ > kPageStep) {
        current_ -= kPageStep;
        announce(ctx, movesound);
      }
      if (kb.keyonce(keys::PageDown) && current_ < last() - kPageStep) {
        current_ += kPageStep;
        announce(ctx, movesound);
      }
      if (kb.keyonce(keys::Home)) {
        current_ = 1;
        announce(ctx, movesound);
      }
      if (kb.keyonce(keys::End)) {
        current_ = last();
        announce(ctx, movesound);
      }
      if (kb.keyonce(keys::Escape)) return -1;
    }

    std::string c = kb.typedchar();
    if (c.size() == 1 && kSearchable.find(c[0]) != std::string_view::npos) {
      int count = last();
      for (int step = 1; step <= count; ++step) {
        // current + 1 .. last, then 1 .. current
        int position = (current_ + step - 1) % count + 1;
        const std::string& text = items_[position].text;
        if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == c[0]) {
          current_ = position;
          announce(ctx, movesound);
          break;
        }
      }
    }
  }
}

}  // namespace ambiora
