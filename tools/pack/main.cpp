// ambiora-pack OUTPUT FILE...: writes a package holding each file under its base name, in the
// order given, with the default package key. The build makes sounds.dat with it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "package/package.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ambiora-pack OUTPUT FILE...\n");
    return 2;
  }
  ambiora::PackageWriter writer(ambiora::PackageKey::defaults());
  if (!writer.create(argv[1])) {
    std::fprintf(stderr, "ambiora-pack: cannot create %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path file(argv[i]);
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
      std::fprintf(stderr, "ambiora-pack: cannot open %s\n", argv[i]);
      return 1;
    }
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "ambiora-pack: cannot read %s\n", argv[i]);
      return 1;
    }
    if (content.size() <= 16) {
      // Readers treat such short entries as empty.
      std::fprintf(stderr, "ambiora-pack: warning: %s has 16 bytes or less and reads as empty\n",
                   argv[i]);
    }
    if (!writer.add(file.filename().string(), content)) {
      std::fprintf(stderr, "ambiora-pack: cannot add %s\n", argv[i]);
      return 1;
    }
  }
  if (!writer.close()) {
    std::fprintf(stderr, "ambiora-pack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
