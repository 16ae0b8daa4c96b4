#include "online/service_screens.h"

#include <memory>
#include <optional>
#include <string>

#include "online/catalogue.h"
#include "online/download_screen.h"
#include "online/online_session.h"
#include "online/service_address.h"
#include "online/size_text.h"
#include "ui/menu.h"
#include "ui/text_entry.h"
#include "ui/wait.h"

namespace ambiora {
namespace {

// What the user hears of a catalogue that did not come: the client's reason, in the words of
// the catalogue where they say more.
std::string catalogue_failure(const HttpResponse& answer) {
  if (answer.error == kHttpNoAnswer || answer.error.starts_with("no answer within"))
    return std::string(kServiceDidNotAnswer);
  if (answer.error == kHttpBodyTooLarge) return std::string(kCatalogueTooLarge);
  if (!answer.completed()) return answer.error;
  return http_answered_text(answer.status);
}

// The catalogue text; nullopt when the user gave up the wait. failure says why an empty text is
// empty when something went wrong.
std::optional<std::string> fetch_catalogue(OnlineSession& ctx, std::string& failure) {
  // Waited for in the background, so that Escape and closing the window still act meanwhile.
  std::unique_ptr<HttpRequest> request =
      ctx.platform.http.start_post(service_url(ctx.service_host(), "/envslist.php"), "");
  if (wait_audibly(ctx, [&request] { return request->result() != nullptr; }) != WaitEnd::Done)
    return std::nullopt;
  HttpResponse& answer = *request->result();
  if (!answer.completed() || answer.status < 200 || answer.status > 299) {
    failure = catalogue_failure(answer);
    return std::string();
  }
  if (answer.body.size() > kMaxCatalogueBytes) failure = kCatalogueTooLarge;
  return std::move(answer.body);
}

// "the service did not answer" -> "The service did not answer."
std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
  return text + ".";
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
  std::string failure;
  std::optional<std::string> text = fetch_catalogue(ctx, failure);
  if (!text) return ToMainMenu{};
  // Held by the menu, which makes each item's text only when it is heard.
  auto catalogue = std::make_shared<const Catalogue>(parse_catalogue(std::move(*text)));
  if (catalogue->empty()) {
    notify(ctx, failure.empty() ? std::string("No environments To get.")
                                : "No environments To get. " + sentence(failure));
    return ToMainMenu{};
  }
  menu.add_items(catalogue->size(), [catalogue](size_t i) {
    const CatalogueEntry entry = catalogue->entry(i);
    return MenuItem{entry.name, entry.name + ", size: " + size_text(entry.size) + "."};
  });
  ctx.pools.play(kInterfacePool, {.file = "online.ogg"});
  const std::string title = "Downloads list containing " + std::to_string(catalogue->size()) +
                            " Items, totaling " + size_text(catalogue->total()) +
                            ". Select an environment To get.";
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
