// A definition file from anywhere, loaded from a package as the program loads one, then played
// for a few hundred frames with keys taken from the input, on the headless platform.
//
// The input: the definition file up to the first zero byte (where its text ends anyway), then one
// byte per scripted key. Packages live in memory files reached through /proc/self/fd, and the
// working folder is one of those files, so that nothing the game may write (compiles, settings,
// downloads) can land anywhere.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../tests/test_wav.h"
#include "app/context.h"
#include "app/game_loop.h"
#include "app/loading.h"
#include "app/startup.h"
#include "package/cipher.h"
#include "platform/headless/headless_platform.h"
#include "platform/keys.h"

namespace {

using namespace ambiora;

// The keys a player may press, modifiers included.
constexpr int kKeys[] = {
    keys::Up,     keys::Down,      keys::Left,       keys::Right,       keys::Enter,
    keys::Space,  keys::Escape,    keys::LeftShift,  keys::LeftControl, keys::RightShift,
    keys::Home,   keys::End,       keys::PageUp,     keys::PageDown,    keys::Delete,
    keys::Tab,    keys::Backspace, keys::F5,         keys::Grave,       keys::Minus,
    keys::Equals, keys::Digit1,    keys::Digit1 + 1, keys::Digit1 + 2,  keys::Digit1 + 3,
    keys::A,      keys::B,         keys::C,          keys::D,           keys::E,
    keys::F,      keys::G,         keys::H,          keys::I,           keys::J,
    keys::K,      keys::L,         keys::M,          keys::N,           keys::O,
    keys::P,      keys::Q,         keys::R,          keys::S,           keys::T,
    keys::U,      keys::V,         keys::W,          keys::X,           keys::Y,
    keys::Z,
};
constexpr int kKeyCount = int(std::size(kKeys));
constexpr size_t kMostKeys = 200;
constexpr int64_t kKeyGapMs = 25;
constexpr int kFrames = 400;
constexpr int64_t kFrameMs = 10;

// A package's bytes: every entry enciphered and stored unpacked.
std::string package_bytes(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  std::string out = "2zlp";
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
  };
  for (auto [name, data] : entries) {
    if (!encipher_entry(data, PackageKey::defaults())) __builtin_trap();
    put(data.size(), 8);
    put(data.size(), 8);
    put(name.size(), 2);
    out += name;
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  return out;
}

// A file in memory that goes when the process ends; its path opens it anew.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("ambiora-fuzz", 0)) {
    if (fd_ < 0) __builtin_trap();
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  void write(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0) __builtin_trap();
    if (pwrite(fd_, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) __builtin_trap();
  }

 private:
  int fd_;
};

// What comes after a game frame, following travels to other maps of the same package.
bool play(Context& ctx, std::optional<Next> next) {
  if (!next) return true;
  if (const auto* load = std::get_if<ToLoad>(&*next)) {
    ToLoad again = *load;
    // Every package is the one in memory.
    again.package = ctx.world.current_package;
    again.direct = true;
    if (!std::holds_alternative<ToGame>(load_environment(ctx, again))) return false;
    enter_loop(ctx);
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile environment, interface_sounds;
  static const bool ready = [] {
    const std::vector<uint8_t> tick = testing::wav_bytes(5);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (const char* name : {"load.ogg", "menuclick2.ogg", "menuenter2.ogg", "t_down.ogg"})
      entries.emplace_back(name, tick);
    interface_sounds.write(package_bytes(entries));
    return true;
  }();
  (void)ready;

  const auto* end = std::find(data, data + size, uint8_t(0));
  const std::span<const uint8_t> text(data, end);
  std::span<const uint8_t> script(end == data + size ? end : end + 1, data + size);
  script = script.first(std::min(script.size(), kMostKeys));

  // The map and a few sounds it may name.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
  entries.emplace_back("environment.txt", std::vector<uint8_t>(text.begin(), text.end()));
  entries.emplace_back("level2.txt", std::vector<uint8_t>(text.begin(), text.end()));
  for (const char* name : {"a.ogg", "b.wav", "door.ogg", "step.ogg"})
    entries.emplace_back(name, testing::wav_bytes(40));
  environment.write(package_bytes(entries));

  HeadlessPlatform hp;
  Context ctx(hp.platform(), AppConfig{});
  ctx.work_dir = environment.path();  // a file: no folder below it can be made or written
  ctx.program_folder = ctx.work_dir;
  ctx.data_folder = ctx.work_dir / "data";
  ctx.direct_load = true;
  ctx.rng.seed(1);
  create_pools(ctx);
  ctx.pools.open_package(kInterfacePool, interface_sounds.path());
  // Screens that wait for keys after the script has run out end as a closed window.
  hp.window.idle_close_ms = 2000;

  const int64_t from = hp.clock.now_ms() + 1;
  for (size_t i = 0; i < script.size(); ++i) {
    const int code = kKeys[script[i] % kKeyCount];
    const int64_t at = from + int64_t(i) * kKeyGapMs;
    hp.window.press_at(at, code);
    hp.window.release_at(at + 20 + (script[i] / kKeyCount) * 40, code);
  }

  try {
    if (!std::holds_alternative<ToGame>(
            load_environment(ctx, ToLoad{.package = environment.path(), .direct = true})))
      return 0;
    enter_loop(ctx);
    for (int frame = 0; frame < kFrames; ++frame) {
      if (!play(ctx, game_frame(ctx))) break;
      hp.clock.advance(kFrameMs - 1);
    }
  } catch (const ShutdownRequested&) {
  }
  return 0;
}
