#include "service/service.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "service/catalogue.h"
#include "service/client_address.h"
#include "service/package_files.h"
#include "service/upload.h"
#include "service/upload_pages.h"

namespace ambiora {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::string_view kUploadPath = "/uploadenv.php";

// A client's text as it may appear in the log: one line, nothing that a terminal acts on.
std::string loggable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Who sent a request: its peer, or for a trusted proxy the client that the proxy names.
std::string client_of_request(const ServiceOptions& options, const httplib::Request& req) {
  const std::string peer = client_of(req.remote_addr);
  if (std::find(options.trusted_proxies.begin(), options.trusted_proxies.end(), peer) ==
      options.trusted_proxies.end()) {
    return peer;
  }
  const std::string named = client_of(req.get_header_value("X-Real-IP"));
  return named.empty() ? peer : named;
}

// Refuses, before its body is read, a request whose body would be too large for its path. The
// guarded server has already checked the framing (one Content-Length, a number).
httplib::Server::HandlerResponse check_body(const ServiceOptions& options,
                                            const httplib::Request& req, httplib::Response& res) {
  const bool upload = req.path == kUploadPath && req.method == "POST";
  const uint64_t limit = upload ? options.max_upload + kFormOverhead : kSmallBodyLimit;
  const std::string length_text = req.get_header_value("Content-Length");
  uint64_t length = 0;
  std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  if (length > limit) {
    res.status = 413;
    if (upload) {
      res.set_content(upload_answer_page(UploadResult::of(UploadOutcome::TooLarge),
                                         options.max_upload, uint64_t(options.max_entries)),
                      kHtml);
    }
    return httplib::Server::HandlerResponse::Handled;
  }
  // A body of unknown length is taken only by the upload, which counts what it receives.
  if (!upload && req.has_header("Transfer-Encoding")) {
    res.status = 411;
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

void install_routes(GuardedServer& server, const ServiceOptions& options, RunCounter& counter,
                    UploadRecords& records) {
  server.set_payload_max_length(kSmallBodyLimit);
  server.set_request_filter([&options](const httplib::Request& req, httplib::Response& res) {
    return check_body(options, req, res);
  });

  // The busiest answer: sent ready-made, rendered again only when the folder changes.
  auto cache = std::make_shared<CatalogueCache>(options.packages_dir);
  server.set_fixed_answer("/envslist.php", kText, [cache] {
    auto text = cache->get();
    if (!text) std::fprintf(stderr, "ambiora-service: cannot read the packages folder\n");
    return text;
  });

  // httplib has decoded the path, so "..%2F" arrives as "../" and is refused with the name.
  server.Get("/official/(.*)", [&options](const httplib::Request& req, httplib::Response& res) {
    serve_package(options.packages_dir, req.matches[1].str(), req, res);
  });

  server.Post("/game_center.php", [&counter](const httplib::Request& req, httplib::Response& res) {
    const auto game = parse_run_report(req.body);
    if (!game) {
      res.status = 400;
      res.set_content("0", kText);
      return;
    }
    const RunCount count = counter.count_run(*game);
    switch (count.outcome) {
      case CountOutcome::Counted:
        res.set_content(std::to_string(count.total), kText);
        break;
      case CountOutcome::Refused:
        res.status = 403;
        res.set_content("0", kText);
        break;
      case CountOutcome::Failed:
        // Nothing was counted; an empty answer leaves the program's count empty.
        std::fprintf(stderr, "ambiora-service: a run report could not be committed: %s\n",
                     loggable(count.error).c_str());
        res.status = 503;
        res.set_content("", kText);
        break;
    }
  });

  server.Get(std::string(kUploadPath), [&options](const httplib::Request&, httplib::Response& res) {
    res.set_content(upload_form_page(options.max_upload), kHtml);
  });
  auto settings = std::make_shared<UploadSettings>();
  settings->incoming_dir = options.incoming_dir;
  settings->packages_dir = options.packages_dir;
  settings->max_upload = options.max_upload;
  settings->publish = options.publish_uploads;
  settings->max_entries = uint64_t(options.max_entries);
  settings->quota_bytes = options.upload_quota;
  settings->quota_files = uint64_t(options.upload_files);
  settings->min_free = options.min_free;
  settings->per_client = size_t(options.client_uploads);
  auto gate = std::make_shared<UploadGate>(*settings);
  server.set_streamed_post(
      std::string(kUploadPath), options.max_upload + kFormOverhead,
      [settings, gate, &options, &records](const httplib::Request& req, httplib::Response& res,
                                           RequestBody& body) {
        const UploadResult result =
            receive_upload(req, body, client_of_request(options, req), *settings, *gate, records);
        const int status = upload_status(result.outcome);
        // A refusal may leave part of the body unread: the connection cannot go on.
        if (status != 200) GuardedServer::close_after_response();
        std::fprintf(
            stderr, "ambiora-service: upload: %s%s%s%s%s\n",
            loggable(upload_sentence(result, settings->max_upload, settings->max_entries)).c_str(),
            result.sha256.empty() ? "" : " SHA-256 ", result.sha256.c_str(),
            result.error.empty() ? "" : " (",
            result.error.empty() ? "" : (loggable(result.error) + ")").c_str());
        res.status = status;
        res.set_content(upload_answer_page(result, settings->max_upload, settings->max_entries),
                        kHtml);
      });
}

}  // namespace ambiora
