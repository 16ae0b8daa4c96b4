#pragma once
// Two keys every screen has: F1 speaks a menu of the screen's own keys (one key per item, Escape
// goes back to where the player was), F2 says the last text again.
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

class Session;

// Runs the menu of keys; its own F1 does nothing more. Leaves the shared menu table as it was.
void show_key_help(Session& ctx, std::string_view title, const std::vector<std::string>& keys);
// Says the last text that was said again (F2).
void say_again(Session& ctx);

// The two shared keys as the help lists them, for each screen's list to end with.
std::vector<std::string> shared_key_help();
// The keys of a text entry and of a message that waits for Enter.
std::vector<std::string> text_entry_key_help();
std::vector<std::string> message_key_help();

}  // namespace ambiora
