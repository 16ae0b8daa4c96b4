#pragma once
// Addresses on the online service: always HTTPS, on the host the settings name.
#include <string>
#include <string_view>

namespace ambiora {

// "https://" + host (a name, optionally with ":port") + path ("/envslist.php").
std::string service_url(std::string_view host, std::string_view path);

// Where a package is downloaded from: "/official/" + name + ".env". The name is percent-encoded
// (all but letters, digits and "-._~"), so a blank, "#", "?" or "%" in it stays part of the name
// instead of breaking the address.
std::string package_url(std::string_view host, std::string_view name);

// text percent-encoded for an address or a form field: all but letters, digits and "-._~", so
// that no "/", "?", "&" or "=" in it can change what the address or the form says.
std::string percent_encoded(std::string_view text);

}  // namespace ambiora
