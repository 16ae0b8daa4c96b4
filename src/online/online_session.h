#pragma once
// What the online screens act on: the session of the run, and what the program around them keeps
// for them: where the service is, the menu the screens share, and the run report. The
// application's Context is one.
#include <memory>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "world/session.h"

namespace ambiora {

class Menu;

class OnlineSession : public Session {
 public:
  using Session::Session;

  // The service's host name, with ":port" when it has one ("" when the settings name none).
  virtual std::string_view service_host() const = 0;
  // The name this program reports its runs under.
  virtual std::string_view program_id() const = 0;
  // The audio menu every screen runs (its key repeat carries over from one menu to the next).
  virtual Menu& shared_menu() = 0;

  // The run report while its answer is awaited (online/run_report.h).
  std::unique_ptr<HttpRequest> run_report;
  // The run count the service last answered ("" until it has).
  std::string run_count;
};

}  // namespace ambiora
