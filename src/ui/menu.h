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
  void clearmenu();
  void additem(std::string_view text, std::string_view id, int selectable = 1, int spoken = 0);
  // The chosen position (1..last), or -1 on Escape. Sounds are interface sound names on pool 1;
  // "" plays nothing.
  int runmenu(Context& ctx, std::string_view title, std::string_view movesound,
              std::string_view selectsound, std::string_view prefix = "");
  const MenuItem& item(int position) const { return items_.at(position); }
  int last() const { return int(items_.size()) - 1; }
  int current() const { return current_; }

 private:
  void announce(Context& ctx, std::string_view movesound);
  std::vector<MenuItem> items_;
  int current_ = 0;
  std::string prefix_;
  int lastitemsound_ = -1;
  // key repeat, kept across menu runs
  int repeating_ = 0;
  int64_t repeatinterval_ = 200;
  int64_t presstime_ = 0;
  int64_t lastrepeat_ = 0;
};

}  // namespace ambiora
