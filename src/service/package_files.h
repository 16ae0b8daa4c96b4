#pragma once
// Downloads of published packages: /official/NAME.env, GET and HEAD, with Range.
#include <httplib.h>

#include <filesystem>
#include <string_view>

namespace ambiora {

// True when name in dir is no symbolic link, or one whose target (followed to the end) lies
// inside dir: a link that leads out of the folder is not served.
bool stays_inside(const std::filesystem::path& dir, std::string_view name);

// Answers with the package name in the packages folder: its bytes streamed from the open file
// (a package replaced meanwhile does not mix into the answer) with its Content-Length, or the
// one range asked for (206), or 416 when that range lies past the end. Several ranges get the
// whole file. 404 for a name that is not a package file name (package_names.h), not a regular
// file there, or a symbolic link that leads out of the folder.
void serve_package(const std::filesystem::path& packages_dir, std::string_view name,
                   const httplib::Request& req, httplib::Response& res);

}  // namespace ambiora
