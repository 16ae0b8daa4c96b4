#pragma once
// Typed answers and messages that wait for Enter.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ambiora {

class Session;

inline constexpr std::string_view kCancelled = "-9999";

// The entered text, or "-9999" when the user pressed Escape.
std::string input_text(Session& ctx, std::string_view prompt, std::string_view default_text = "");
// Speaks the message with "; Press enter to continue." and waits for Enter or Escape.
void notify(Session& ctx, std::string_view message);
// Speaks the message (which says what Enter does) and waits: true for Enter, false for Escape.
bool ask_enter(Session& ctx, std::string_view message);
// Whether folder holds a sub-folder named exactly name.
bool has_subfolder(const std::filesystem::path& folder, std::string_view name);
int64_t saturating_abs(int64_t n);

}  // namespace ambiora
