#include "ui/text_entry.h"

#include <limits>
#include <system_error>

#include "ui/key_help.h"
#include "world/session.h"

namespace ambiora {
namespace {

constexpr int64_t kRepeatDelayMs = 300;
constexpr int64_t kRepeatIntervalMs = 45;
constexpr int64_t kPassPauseMs = 3;
constexpr int64_t kNotifyPauseMs = 5;

// The characters a text entry accepts; the table also produces ` { } | < > which it ignores.
constexpr std::string_view kAccepted =
    " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,./;:'[]\\-=!@#$%^&*()_+~?\"";

// A pause that keeps handling window events, so closing still works and virtual time advances.
void pause_for(Session& ctx, int64_t ms) {
  int64_t until = ctx.now() + ms;
  while (ctx.now() < until) ctx.pump();
}

// Character n (1-based) as text, "" past either end.
std::string char_at(const std::string& text, int64_t n) {
  if (n < 1 || n > int64_t(text.size())) return {};
  return std::string(1, text[n - 1]);
}

}  // namespace

std::string input_text(Session& ctx, std::string_view prompt, std::string_view default_text) {
  std::string message(prompt);
  if (!default_text.empty())
    message += std::string(" Press enter for ") + std::string(default_text);
  std::string text;
  int64_t n = 1;
  int replace = 0;
  if (!default_text.empty()) {
    text = default_text;
    n = int64_t(text.size()) + 1;
    replace = 1;
  }
  ctx.speak(message);

  Keyboard& kb = ctx.keyboard;
  int64_t press_time = ctx.now();
  int64_t last_repeat = 0;
  for (;;) {
    // A pass comes with each window event, and every millisecond while a key is down (held
    // arrows repeat).
    ctx.wait_until(Session::kNothingDue);
    if (ctx.platform.window.foreground()) {
      kb.snapshot();
      int64_t now = ctx.now();
      bool repeating = false;
      if (!kb.key_held(keys::Left) && !kb.key_held(keys::Right)) press_time = now;
      int64_t length = int64_t(text.size());
      if (kb.key_held(keys::Left) && n > 1) {
        repeating = now - press_time >= kRepeatDelayMs;
        if (repeating && now - last_repeat >= kRepeatIntervalMs) {
          last_repeat = now;
          kb.count_press();  // a repeated step cuts off the last character, as a press would
          --n;
          ctx.speak(key_name(char_at(text, n)));
          replace = 0;
        }
      }
      if (kb.key_held(keys::Right) && n <= length) {
        repeating = now - press_time >= kRepeatDelayMs;
        if (repeating && now - last_repeat >= kRepeatIntervalMs) {
          last_repeat = now;
          kb.count_press();
          ++n;
          ctx.speak(n <= length ? key_name(char_at(text, n)) : std::string("Blank"));
          replace = 0;
        }
      }
      if (kb.key_once(keys::Left) && n > 1) {
        press_time = now;
        ctx.speak(key_name(char_at(text, n - 1)));
        replace = 0;
        --n;
      }
      if (kb.key_once(keys::Right) && n <= length) {
        press_time = now;
        ++n;
        ctx.speak(n <= length ? key_name(char_at(text, n)) : std::string("Blank"));
        replace = 0;
      }
      if (kb.key_once(keys::Home)) {
        n = 1;
        if (!text.empty()) ctx.speak(key_name(char_at(text, 1)));
        replace = 0;
      }
      if (kb.key_once(keys::End) && !text.empty()) {
        n = length + 1;
        ctx.speak("");  // nothing under the cursor: only interrupts
        replace = 0;
      }
      if ((kb.key_held(keys::LeftControl) || kb.key_held(keys::RightControl)) &&
          kb.key_once(keys::Delete) && !text.empty()) {
        text.clear();
        ctx.speak("All deleted.");
        n = 1;
      }
      if (kb.key_once(keys::Backspace)) {
        if (n < 2) {
          n = 1;
          ctx.speak("End");
        } else {
          std::string removed = char_at(text, n - 1);
          text.erase(size_t(n - 2), 1);
          ctx.speak(key_name(removed));
          replace = 0;
          --n;
        }
      }
      if (kb.key_once(keys::Up) || kb.key_once(keys::Down))
        ctx.speak(text.empty() ? std::string("Empty") : text);
      if (kb.key_once(keys::F2)) say_again(ctx);
      if (kb.key_once(keys::F1)) {
        show_key_help(ctx, "Text entry keys. Arrows read them; Escape goes back.",
                      text_entry_key_help());
        ctx.speak(message);
      }
      if (kb.key_once(keys::Escape)) {
        ctx.speak("Canceled");
        return std::string(kCancelled);
      }
      if (kb.key_once(keys::Enter)) return text;
    }

    if (kb.key_once(keys::Tab)) {
      text.insert(size_t(n - 1), 1, '\t');
      ctx.speak("tab");
      ++n;
    }

    std::string c = kb.typed_char();
    if (c.size() == 1 && kAccepted.find(c[0]) != std::string_view::npos) {
      if (replace == 1) {
        text.clear();
        replace = 0;
        n = 1;
      }
      text.insert(size_t(n - 1), c);
      ctx.speak(key_name(c));
      ++n;
    }

    pause_for(ctx, kPassPauseMs);
  }
}

namespace {

// Speaks said and waits for Enter (true) or Escape (false); an arrow key says repeat.
bool wait_for_enter(Session& ctx, std::string_view said, std::string_view repeat) {
  ctx.speak(said);
  Keyboard& kb = ctx.keyboard;
  bool escape = false, enter = false;
  for (;;) {
    ctx.wait_until(Session::kNothingDue);
    if (ctx.platform.window.foreground()) {
      kb.snapshot();
      if (kb.key_once(keys::Left) || kb.key_once(keys::Right) || kb.key_once(keys::Up) ||
          kb.key_once(keys::Down))
        ctx.speak(repeat);
      if (kb.key_once(keys::F2)) say_again(ctx);
      if (kb.key_once(keys::F1)) {
        show_key_help(ctx, "Message keys. Arrows read them; Escape goes back.", message_key_help());
        ctx.speak(said);
      }
    }
    // Both keys are looked at on every pass, so neither press is left pending for the caller.
    escape = kb.key_once(keys::Escape);
    enter = kb.key_once(keys::Enter);
    if (escape || enter) break;
  }
  pause_for(ctx, kNotifyPauseMs);
  return enter && !escape;
}

}  // namespace

void notify(Session& ctx, std::string_view message) {
  wait_for_enter(ctx, std::string(message) + "; Press enter to continue.", message);
}

bool ask_enter(Session& ctx, std::string_view message) {
  return wait_for_enter(ctx, message, message);
}

bool has_subfolder(const std::filesystem::path& folder, std::string_view name) {
  if (name.empty()) return false;
  // The error-code overloads keep a missing or unreadable folder from throwing; the loop ends and
  // the answer is false.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Comparing the listed names keeps the match exact even where the file system ignores letter
    // case. The first match decides, so a plain file of that name gives false.
    if (it->path().filename() == name) {
      std::error_code kind;
      return it->is_directory(kind);
    }
  }
  return false;
}

int64_t saturating_abs(int64_t n) {
  // The most negative value has no positive twin; it saturates instead of overflowing.
  if (n == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return n < 0 ? -n : n;
}

}  // namespace ambiora
