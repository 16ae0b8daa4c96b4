#pragma once
// The upload page and the answer pages: plain HTML that a screen reader reads without trouble
// (a title, one heading, a labelled file field, a real submit button, one sentence of answer).
#include <cstdint>
#include <string>
#include <string_view>

#include "service/upload.h"

namespace ambiora {

std::string upload_form_page(uint64_t max_upload);
std::string upload_answer_page(const UploadResult& result, uint64_t max_upload,
                               uint64_t max_entries);
// The HTTP status that goes with an outcome.
int upload_status(UploadOutcome outcome);
// The one sentence an answer page says (plain text, not escaped).
std::string upload_sentence(const UploadResult& result, uint64_t max_upload, uint64_t max_entries);
// "256 MiB", "1.5 MiB", "900 bytes".
std::string size_words(uint64_t bytes);

}  // namespace ambiora
