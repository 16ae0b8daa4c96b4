#pragma once
// The hub (showmainmenu is declared in app/driver.h) and what its items do.
#include <string>

namespace ambiora {

class Context;

// The web address of the service's upload page.
std::string uploadpageurl(const Context& ctx);

}  // namespace ambiora
