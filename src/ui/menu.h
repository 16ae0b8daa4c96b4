#pragma once
// The audio menu: a vertical list that is never shown, only heard.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

class Session;

// Whether Enter can choose an item (a line that only informs cannot).
enum class Selectable { No, Yes };

struct MenuItem {
  std::string id;
  std::string text;
  Selectable selectable = Selectable::Yes;
  bool spoken = false;  // in a menu with a sound prefix: spoken, not played as a sound
};

class Menu {
 public:
  Menu();
  void clear();
  // What run() returns when the menu is left with Escape.
  static constexpr int kCancelled = -1;

  void add_item(std::string_view text, std::string_view id, Selectable selectable = Selectable::Yes,
                bool spoken = false);
  // count further items, made by item_at(0 .. count - 1) only when they are needed: for lists
  // too long to hold as texts. They follow the items added before; no item may be added after.
  void add_items(size_t count, std::function<MenuItem(size_t)> item_at);
  // The chosen position (1..last), or kCancelled on Escape. Sounds are interface sound names on
  // pool 1;
  // "" plays nothing.
  int run(Session& ctx, std::string_view title, std::string_view move_sound,
          std::string_view select_sound, std::string_view prefix = "");
  MenuItem item(int position) const;
  int last() const { return int(items_.size() + made_count_) - 1; }
  int current() const { return current_; }
  void set_text(int position, std::string_view text) { items_.at(position).text = text; }
  // A menu of values: Left and Right change the current item's value (step -1 or 1) instead of
  // moving; Up and Down still move. Until the next clear().
  using Adjust = std::function<void(int position, int step)>;
  void set_adjust(Adjust adjust) { adjust_ = std::move(adjust); }
  // The keys F1 explains in this menu; a menu that is itself a help has no F1.
  std::vector<std::string> key_help() const;
  void set_key_help(bool on) { key_help_ = on; }

 private:
  void announce(Session& ctx, std::string_view move_sound);
  std::vector<MenuItem> items_;
  size_t made_count_ = 0;
  std::function<MenuItem(size_t)> make_item_;
  int current_ = 0;
  std::string prefix_;
  int last_item_sound_ = -1;
  Adjust adjust_;
  bool key_help_ = true;
  // key repeat, kept across menu runs
  int repeating_ = 0;
  int64_t repeat_interval_ = 200;
  int64_t press_time_ = 0;
  int64_t last_repeat_ = 0;
};

}  // namespace ambiora
