#include "online/run_report.h"

#include <algorithm>

#include "online/online_session.h"
#include "online/service_address.h"
#include "online/service_screens.h"

namespace ambiora {

void start_run_report(OnlineSession& ctx) {
  if (!service_is_set(ctx)) return;
  ctx.run_report = ctx.platform.http.start_post(service_url(ctx.service_host(), "/game_center.php"),
                                                "gamename=" + std::string(ctx.program_id()));
  const int64_t until = ctx.now() + kRunReportWaitMs;
  while (ctx.now() < until && !ctx.run_report->result()) ctx.pump();
  collect_run_report(ctx);
}

void collect_run_report(OnlineSession& ctx) {
  if (!ctx.run_report) return;
  std::optional<HttpResponse> answer = ctx.run_report->result();
  if (!answer) return;
  ctx.run_count = run_count_text(*answer);
  ctx.run_report.reset();
}

std::string run_count_text(const HttpResponse& answer) {
  if (!answer.completed()) return {};
  // Characters of UTF-8 text: every byte that does not continue a character starts one.
  auto characters = std::count_if(answer.body.begin(), answer.body.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return characters <= 5 ? answer.body : "0";
}

}  // namespace ambiora
