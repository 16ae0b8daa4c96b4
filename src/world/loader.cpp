#include "world/loader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "package/package.h"
#include "package/text_decode.h"
#include "world/file_names.h"
#include "world/session.h"

namespace ambiora {

namespace {

std::filesystem::path package_path(Session& ctx, const ToLoad& request) {
  if (request.direct) return ctx.work_dir / request.package;
  // A name that would lead out of env/ opens nothing; its sub-folders are fine.
  if (!stays_inside_folder(request.package)) return {};
  return ctx.work_dir / "env" / request.package;
}

}  // namespace

DefinitionText open_definition(Session& ctx, const ToLoad& request) {
  World& world = ctx.world;
  world.current_package = request.package;
  world.current_map_file = request.map;

  ctx.pools.open_package(kEnvironmentPool, "");
  const std::filesystem::path path = package_path(ctx, request);
  if (!path.empty()) ctx.pools.open_package(kEnvironmentPool, path.string());

  using Outcome = DefinitionText::Outcome;
  const Package* package = ctx.pools.package(kEnvironmentPool);
  if (!package) {
    // Something by that name that is no package (or cannot be opened) is damaged, not missing.
    std::error_code error;
    const bool exists = !path.empty() && std::filesystem::exists(path, error);
    return {exists ? Outcome::Damaged : Outcome::NotFound, {}};
  }
  const Package::Entry* entry = package->find_nocase(request.map);
  if (!entry || entry->size == 0) return {Outcome::NotFound, {}};
  auto bytes = package->read(*entry);
  if (!bytes) return {Outcome::Damaged, {}};
  return {Outcome::Read, DecodedText(std::move(*bytes))};
}

// Every ambience sound restarts from its beginning at its own volume, all at the same moment.
// Each slot is visited once: a file registered by several lines ends at the volume of the last
// of them, as if each line had set it in turn.
void start_ambience(Session& ctx) {
  auto& ambience_starts = ctx.world.records.ambience_starts;
  if (!ambience_starts.empty()) {
    std::unordered_map<std::string_view, double> volumes;
    for (const AmbienceStart& record : ambience_starts) volumes[record.file] = record.volume;
    for (int slot = 0; slot <= ctx.pools.highest(kEnvironmentPool); ++slot) {
      const auto found = volumes.find(ctx.pools.file_of(kEnvironmentPool, slot));
      if (found == volumes.end()) continue;
      ctx.pools.rewind(kEnvironmentPool, slot);
      ctx.pools.base_volume(kEnvironmentPool, slot, float(found->second));
      ctx.pools.resume(kEnvironmentPool, slot);
    }
  }
  ambience_starts.clear();
}

bool own_source(Session& ctx, std::string_view package, SourceCheck check) {
  // The last four characters are dropped as the extension, so a 9-character name leaves a
  // 5-character folder name.
  if (package.size() < 4) return false;
  const std::string folder(package.substr(0, package.size() - 4));
  // Only a source folder inside content/ can belong to the author.
  if (!is_plain_file_name(folder)) return false;
  const std::filesystem::path source = ctx.work_dir / "content" / folder / "environment.txt";
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return false;
  if (check == SourceCheck::Folder) return true;
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // The hash comes from the package now open in the pool, not from the name passed in, so the
  // caller must pass the name of that same package.
  const Package* loaded = ctx.pools.package(kEnvironmentPool);
  if (!loaded) return false;
  return sha3_256_hex(bytes) == read_package_entry(*loaded, "hash");
}

}  // namespace ambiora
