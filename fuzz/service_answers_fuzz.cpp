// Answers of an online service from anywhere: the catalogue, a header block and a run count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "online/catalogue.h"
#include "online/content_length.h"
#include "online/package_name.h"
#include "online/run_report.h"
#include "online/size_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ambiora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Catalogue catalogue = parse_catalogue(std::string(text));
  int64_t total = 0;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const CatalogueEntry entry = catalogue.entry(i);
    // Every listed name stays inside env/, and no size or total goes wrong.
    if (!is_acceptable_package_name(entry.name) || entry.size < 0 ||
        uint64_t(entry.size) > kMaxPackageBytes)
      std::abort();
    total = total > INT64_MAX - entry.size ? INT64_MAX : total + entry.size;
    (void)size_text(entry.size);
  }
  if (total != catalogue.total()) std::abort();
  (void)size_text(catalogue.total());
  if (content_length(text) < 0) std::abort();
  HttpResponse answer;
  answer.body = text;
  (void)run_count_text(answer);
  return 0;
}
