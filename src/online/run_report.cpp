#include "online/run_report.h"

#include <algorithm>

#include "online/online_session.h"
#include "online/package_name.h"
#include "online/service_address.h"
#include "online/service_screens.h"
#include "ui/wait.h"

namespace ambiora {

void start_run_report(OnlineSession& ctx) {
  if (!service_is_set(ctx)) return;
  ctx.run_report = ctx.platform.http.start_post(service_url(ctx.service_host(), "/game_center.php"),
                                                "gamename=" + percent_encoded(ctx.program_id()));
  // Escape gives up the wait (not the report): the main menu comes at once.
  wait_audibly(
      ctx, [&ctx] { return ctx.run_report->result() != nullptr; }, ctx.now() + kRunReportWaitMs);
  collect_run_report(ctx);
}

void collect_run_report(OnlineSession& ctx) {
  if (!ctx.run_report) return;
  const HttpResponse* answer = ctx.run_report->result();
  if (!answer) return;
  ctx.run_count = run_count_text(*answer);
  ctx.run_report.reset();
}

std::string run_count_text(const HttpResponse& answer) {
  if (!answer.completed()) return {};
  // The line break a server script ends its answer with is no part of the count.
  std::string_view body = answer.body;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!body.empty() && blank(body.front())) body.remove_prefix(1);
  while (!body.empty() && blank(body.back())) body.remove_suffix(1);
  // Control characters or broken UTF-8 would reach the screen reader as they are: such an
  // answer counts as no number, like one that is too long.
  const bool speakable = is_valid_utf8(body) && std::none_of(body.begin(), body.end(), [](char c) {
                           auto byte = static_cast<unsigned char>(c);
                           return byte < 32 || byte == 127;
                         });
  // Characters of UTF-8 text: every byte that does not continue a character starts one.
  auto characters = std::count_if(body.begin(), body.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return speakable && characters <= 5 ? std::string(body) : "0";
}

}  // namespace ambiora
