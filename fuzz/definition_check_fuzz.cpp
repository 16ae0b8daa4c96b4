// The authors' checker on definition files from anywhere: every line read with a report, then
// the sound, map and travel checks, against an environment of one map and one sound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "objects/object_kinds.h"
#include "package/text_decode.h"
#include "world/definition_check.h"

namespace {

class OneMap : public ambiora::EnvironmentFiles {
 public:
  explicit OneMap(std::string text) : text_(std::move(text)) {
    files_.push_back({"environment.txt", text_.size()});
    files_.push_back({"wind.ogg", 100});
  }
  std::optional<std::string> read_text(const File& file) const override {
    if (file.name == "environment.txt") return text_;
    return std::nullopt;
  }
  std::string_view where() const override { return "folder"; }

 private:
  std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ambiora;
  const OneMap files(decode_text(std::span(data, size)));
  for (const Finding& finding :
       check_environment(files, {"fuzz.env", "no-such-env-folder"}, definition_keys()))
    (void)compiler_line(finding);
  return 0;
}
