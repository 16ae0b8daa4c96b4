#pragma once
// The run report: at every start the program tells the service that it runs, and the main menu
// announces the total the service answers. The report runs in the background: start-up waits
// for it at most kRunReportWaitMs, and an answer that comes later is shown the next time the main
// menu is drawn.
#include <cstdint>
#include <string>

#include "platform/http.h"

namespace ambiora {

class OnlineSession;

inline constexpr int64_t kRunReportWaitMs = 2000;

// Sends "gamename=" + the program identifier (percent-encoded) to /game_center.php, then waits
// for the answer while handling window events, at most kRunReportWaitMs, ticking after half a
// second; Escape ends the wait. Sends nothing when no service is set.
void start_run_report(OnlineSession& ctx);
// Takes the answer into the run count once it is in (or the report failed); does nothing while
// it is awaited or when there is none.
void collect_run_report(OnlineSession& ctx);
// The run count an answer gives: its body without surrounding blanks and line breaks when that
// is at most 5 characters long, "0" when it is longer or holds a control character or broken
// UTF-8, and "" when no answer came.
std::string run_count_text(const HttpResponse& answer);

}  // namespace ambiora
