#pragma once
// A wait for something outside the program (the network), as the user lives it: never silent
// for long and always cancellable. From kSilentWaitMs on, a soft tick sounds every kTickMs, and
// Escape ends the wait at once.
#include <cstdint>
#include <functional>
#include <limits>

namespace ambiora {

class Session;

inline constexpr int64_t kSilentWaitMs = 500;
inline constexpr int64_t kTickMs = 500;

enum class WaitEnd { Done, Cancelled, TimedOut };

// Handles window events until done() holds (Done), Escape is pressed (Cancelled) or the clock
// reaches until_ms (TimedOut).
WaitEnd wait_audibly(Session& ctx, const std::function<bool()>& done,
                     int64_t until_ms = std::numeric_limits<int64_t>::max());

}  // namespace ambiora
