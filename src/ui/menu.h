#pragma once
// The audio menu: a vertical list that is never shown, only heard.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

class Context;

struct MenuItem {
  std::string id;
  std::string text;
  int selectable = 1;
  int spoken = 0;
};

class Menu {
 public:
  Menu();
  void clear();
  void add_item(std::string_view text, std::string_view id, int selectable = 1, int spoken = 0);
  // The chosen position (1..last), or -1 on Escape. Sounds are interface sound names on pool 1;
  // "" plays nothing.
  int run(Context& ctx, std::string_view title, std::string_view move_sound,
          std::string_view select_sound, std::string_view prefix = "");
  const MenuItem& item(int position) const { return items_.at(position); }
  int last() const { return int(items_.size()) - 1; }
  int current() const { return current_; }

 private:
  void announce(Context& ctx, std::string_view move_sound);
  std::vector<MenuItem> items_;
  int current_ = 0;
  std::string prefix_;
  int last_item_sound_ = -1;
  // key repeat, kept across menu runs
  int repeating_ = 0;
  int64_t repeat_interval_ = 200;
  int64_t press_time_ = 0;
  int64_t last_repeat_ = 0;
};

}  // namespace ambiora
