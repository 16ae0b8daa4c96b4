#pragma once
// What a load needs from packages: the definition file of a map, the ambience it starts, and
// whether the player wrote the package.
#include <optional>
#include <string>
#include <string_view>

#include "package/text_decode.h"
#include "world/next.h"

namespace ambiora {

class Session;

// The text of a map's definition file, or why there is none.
struct DefinitionText {
  enum class Outcome {
    Read,
    NotFound,  // no package of that name, or the package has no such map
    Damaged,   // the package is there but it, or the map's entry in it, cannot be read
  };
  Outcome outcome = Outcome::NotFound;
  DecodedText text;
};

// Makes the requested package pool 0's sound source and the current package and map, and reads
// the map's definition file.
DefinitionText open_definition(Session& ctx, const ToLoad& request);
// Every ambience sound restarts from its beginning at its own volume, all at the same moment.
void start_ambience(Session& ctx);

// How far own_source checks that the player wrote the loaded package.
enum class SourceCheck {
  Folder,         // its source folder is in content/
  FolderAndHash,  // and the package was compiled from that very source
};
// Whether the player is the author of the package (see the source folder rules).
bool own_source(Session& ctx, std::string_view package, SourceCheck check);

}  // namespace ambiora
