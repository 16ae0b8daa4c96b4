/*
 * Words failure reasons from a status, a duration or a system error number; both time phrases
 * share duration_text().
 */
#include "platform/http.h"

#include "platform/files.h"

namespace ambiora {
namespace {

// "30 seconds", "1 second", "1500 milliseconds".
std::string duration_text(int64_t ms) {
  // Seconds appear only when they are exact, so nothing is rounded: 2000 gives "2 seconds", 2001
  // stays in milliseconds.
  if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
  int64_t seconds = ms / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

std::string http_answered_text(int status) {
  return "the server answered " + std::to_string(status);
}

std::string http_no_data_text(int64_t ms) {
  return "no data for " + duration_text(ms);
}

std::string http_no_answer_within_text(int64_t ms) {
  return "no answer within " + duration_text(ms);
}

std::string http_unwritable_text(int error_number) {
  return std::string(kHttpFileUnwritable) + " (" + file_error_text(error_number) + ")";
}

}  // namespace ambiora
