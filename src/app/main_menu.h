#pragma once
// The hub (show_main_menu is declared in app/driver.h) and what its items do.
#include <string>

namespace ambiora {

class Context;

// The web address of the service's upload page.
std::string upload_page_url(const Context& ctx);

}  // namespace ambiora
