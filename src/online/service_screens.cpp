#include "online/service_screens.h"

#include <optional>
#include <string>

#include "online/catalogue.h"
#include "online/download_screen.h"
#include "online/online_session.h"
#include "online/service_address.h"
#include "online/size_text.h"
#include "ui/menu.h"
#include "ui/text_entry.h"

namespace ambiora {
namespace {

// The catalogue text; empty when no answer came or the service answered with an error, which
// lists nothing either.
std::string fetch_catalogue(OnlineSession& ctx) {
  // Waited for in the background, so that closing the window still ends the program meanwhile.
  std::unique_ptr<HttpRequest> request =
      ctx.platform.http.start_post(service_url(ctx.service_host(), "/envslist.php"), "");
  std::optional<HttpResponse> answer;
  while (!(answer = request->result())) ctx.pump();
  if (!answer->completed() || answer->status < 200 || answer->status > 299) return {};
  return std::move(answer->body);
}

}  // namespace

bool service_is_set(const OnlineSession& ctx) {
  return !ctx.service_host().empty();
}

Next get_environments(OnlineSession& ctx) {
  if (!service_is_set(ctx)) {
    notify(ctx, kNoServiceSet);
    return ToMainMenu{};
  }
  Menu& menu = ctx.shared_menu();
  menu.clear();
  const Catalogue catalogue = parse_catalogue(fetch_catalogue(ctx));
  for (const CatalogueEntry& entry : catalogue.entries)
    menu.add_item(entry.name + ", size: " + size_text(entry.size) + ".", entry.name);
  if (catalogue.entries.empty()) {
    notify(ctx, "No environments To get.");
    return ToMainMenu{};
  }
  ctx.pools.play(kInterfacePool, {.file = "online.ogg"});
  const std::string title = "Downloads list containing " +
                            std::to_string(catalogue.entries.size()) + " Items, totaling " +
                            size_text(catalogue.total) + ". Select an environment To get.";
  const int chosen = menu.run(ctx, title, "menuclick.ogg", "menuenter3.ogg");
  if (chosen != Menu::kCancelled) {
    const std::string name = menu.item(chosen).id;
    if (name.empty()) return ToMainMenu{};
    download_package(ctx, name);
  }
  ctx.pools.play(kInterfacePool, {.file = "offline.ogg"});
  return ToMainMenu{};
}

Next open_upload_page(OnlineSession& ctx) {
  if (!service_is_set(ctx))
    notify(ctx, kNoServiceSet);
  else
    ctx.platform.shell.open_url(service_url(ctx.service_host(), "/uploadenv.php"));
  return ToMainMenu{};
}

}  // namespace ambiora
