/*
 * Runs one blocking request at a time on a libcurl easy handle that lives as long as its object.
 * The public methods set only what is special to their request, then call perform, which adds the
 * shared options, runs the transfer and collects body and headers through the two callbacks. It
 * resets the options at the end, so a range or a form never reaches the next request. A failed
 * transfer is told by the answer's error field, not by an exception.
 */
#include "https_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace ambiora::testing {
namespace {

// The body can arrive in several pieces, hence the append. libcurl takes a return value other than
// the byte count it passed as a failed write and ends the transfer.
size_t append_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Called once per header line. The status line and the closing blank line hold no colon and are
// passed over; "Content-Type: text/html" is stored as "content-type" with "text/html".
size_t append_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

}  // namespace

HttpsClient::HttpsClient(std::string base_url, std::string ca_file)
    : base_url_(std::move(base_url)), ca_file_(std::move(ca_file)) {
  // The global set-up runs once per process, before the first handle is made, even when several
  // threads build clients.
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

HttpsClient::~HttpsClient() {
  curl_easy_cleanup(curl_);
}

HttpAnswer HttpsClient::perform(const std::string& path) {
  HttpAnswer answer;
  const std::string url = base_url_ + path;
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  if (!ca_file_.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for its timeouts, which matters once clients run in several
  // threads.
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, append_header);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &answer.headers);
  answer.error = curl_easy_perform(curl_);
  // Stays 0 when no response came, so callers can test the status alone.
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_reset(curl_);  // options only; the connection stays
  return answer;
}

HttpAnswer HttpsClient::get(const std::string& path, const std::string& range) {
  if (!range.empty()) curl_easy_setopt(curl_, CURLOPT_RANGE, range.c_str());
  return perform(path);
}

HttpAnswer HttpsClient::head(const std::string& path) {
  curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
  return perform(path);
}

HttpAnswer HttpsClient::post(const std::string& path, const std::string& body) {
  // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it the copy
  // would end at the first zero byte.
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, long(body.size()));
  curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, body.c_str());
  return perform(path);
}

HttpAnswer HttpsClient::upload(const std::string& path, const std::string& file_name,
                               const std::string& content, const std::string& field) {
  curl_mime* mime = curl_mime_init(curl_);
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, field.c_str());
  curl_mime_filename(part, file_name.c_str());
  curl_mime_data(part, content.data(), content.size());
  curl_easy_setopt(curl_, CURLOPT_MIMEPOST, mime);
  HttpAnswer answer = perform(path);
  // The form has to outlive the transfer, so it is freed only after perform has returned.
  curl_mime_free(mime);
  return answer;
}

}  // namespace ambiora::testing
