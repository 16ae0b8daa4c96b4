#include "ui/text_entry.h"

#include <limits>
#include <system_error>

#include "app/context.h"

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
void pausefor(Context& ctx, int64_t ms) {
  int64_t until = ctx.now() + ms;
  while (ctx.now() < until) ctx.pump();
}

// Character n (1-based) as text, "" past either end.
std::string charat(const std::string& text, int64_t n) {
  if (n < 1 || n > int64_t(text.size())) return {};
  return std::string(1, text[n - 1]);
}

}  // namespace

std::string inputtext(Context& ctx, std::string_view prompt, std::string_view defaulttext) {
  std::string message(prompt);
  if (!defaulttext.empty()) message += std::string(" Press enter for ") + std::string(defaulttext);
  std::string text;
  int64_t n = 1;
  int replace = 0;
  if (!defaulttext.empty()) {
    text = defaulttext;
    n = int64_t(text.size()) + 1;
    replace = 1;
  }
  ctx.speak(message);

  Keyboard& kb = ctx.keyboard;
  int64_t presstime = ctx.now();
  int64_t lastrepeat = 0;
  for (;;) {
    ctx.pump();
    if (ctx.platform.window.foreground()) {
      kb.snapshot();
      int64_t now = ctx.now();
      bool repeating = false;
      if (!kb.keyheld(keys::Left) && !kb.keyheld(keys::Right)) presstime = now;
      int64_t length = int64_t(text.size());
      if (kb.keyheld(keys::Left) && n > 1) {
        repeating = now - presstime >= kRepeatDelayMs;
        if (repeating && now - lastrepeat >= kRepeatIntervalMs) {
          lastrepeat = now;
          --n;
          ctx.speak(keyname(charat(text, n)));
          replace = 0;
        }
      }
      if (kb.keyheld(keys::Right) && n <= length) {
        repeating = now - presstime >= kRepeatDelayMs;
        if (repeating && now - lastrepeat >= kRepeatIntervalMs) {
          lastrepeat = now;
          ++n;
          ctx.speak(n <= length ? keyname(charat(text, n)) : std::string("Blank"));
          replace = 0;
        }
      }
      if (kb.keyonce(keys::Left) && n > 1) {
        presstime = now;
        ctx.speak(keyname(charat(text, n - 1)));
        replace = 0;
        --n;
      }
      if (kb.keyonce(keys::Right) && n <= length) {
        presstime = now;
        ++n;
        ctx.speak(n <= length ? keyname(charat(text, n)) : std::string("Blank"));
        replace = 0;
      }
      if (kb.keyonce(keys::Home)) {
        n = 1;
        if (!text.empty()) ctx.speak(keyname(charat(text, 1)));
        replace = 0;
      }
      if (kb.keyonce(keys::End) && !text.empty()) {
        n = length + 1;
        ctx.speak("");  // nothing under the cursor: only interrupts
        replace = 0;
      }
      if ((kb.keyheld(keys::LeftControl) || kb.keyheld(keys::RightControl)) &&
          kb.keyonce(keys::Delete) && !text.empty()) {
        text.clear();
        ctx.speak("All deleted.");
        n = 1;
      }
      if (kb.keyonce(keys::Backspace)) {
        if (n < 2) {
          n = 1;
          ctx.speak("End");
        } else {
          std::string removed = charat(text, n - 1);
          text.erase(size_t(n - 2), 1);
          ctx.speak(keyname(removed));
          replace = 0;
          --n;
        }
      }
      if (kb.keyonce(keys::Up) || kb.keyonce(keys::Down))
        ctx.speak(text.empty() ? std::string("Empty") : text);
      if (kb.keyonce(keys::Escape)) {
        ctx.speak("Canceled");
        return std::string(kCancelled);
      }
      if (kb.keyonce(keys::Enter)) return text;
    }

    if (kb.keyonce(keys::Tab)) {
      text.insert(size_t(n - 1), 1, '\t');
      ctx.speak("tab");
      ++n;
    }

    std::string c = kb.typedchar();
    if (c.size() == 1 && kAccepted.find(c[0]) != std::string_view::npos) {
      if (replace == 1) {
        text.clear();
        replace = 0;
        n = 1;
      }
      text.insert(size_t(n - 1), c);
      ctx.speak(keyname(c));
      ++n;
    }

    pausefor(ctx, kPassPauseMs);
  }
}

void notify(Context& ctx, std::string_view message) {
  ctx.speak(std::string(message) + "; Press enter to continue.");
  Keyboard& kb = ctx.keyboard;
  for (;;) {
    ctx.pump();
    if (ctx.platform.window.foreground()) {
      kb.snapshot();
      if (kb.keyonce(keys::Left) || kb.keyonce(keys::Right) || kb.keyonce(keys::Up) ||
          kb.keyonce(keys::Down))
        ctx.speak(message);
    }
    // Both keys are looked at on every pass, so neither press is left pending for the caller.
    bool escape = kb.keyonce(keys::Escape);
    bool enter = kb.keyonce(keys::Enter);
    if (escape || enter) break;
  }
  pausefor(ctx, kNotifyPauseMs);
}

int hassubfolder(const std::filesystem::path& folder, std::string_view name) {
  if (name.empty()) return 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename() == name) {
      std::error_code kind;
      return it->is_directory(kind) ? 1 : 0;
    }
  }
  return 0;
}

int64_t absint(int64_t n) {
  // The most negative value has no positive twin; it saturates instead of overflowing.
  if (n == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return n < 0 ? -n : n;
}

}  // namespace ambiora
