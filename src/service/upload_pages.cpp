/*
 * Turns an upload's outcome into what the browser gets: an HTTP status, one plain sentence and a
 * complete HTML page. Both the form page and the answer page go through page(), which supplies the
 * shared frame around a ready-made body. For an answer, upload_status() picks the title and
 * upload_sentence() the text, which is escaped only when it is put into the page. The functions
 * keep no changing state, so they can be called in any order.
 */
#include "service/upload_pages.h"

#include <cstdio>

namespace ambiora {
namespace {

// Works in one pass over the input, so the ampersands it writes are not escaped again: "a<b"
// becomes "a&lt;b". Both kinds of quote are replaced too, which keeps the result usable inside a
// quoted attribute.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The title is plain text and is escaped here, once for each place it appears. The body is
// inserted as it stands, so the caller must escape any outside text in it first.
std::string page(std::string_view title, std::string_view body) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += escape_html(title);
  html += "</title>\n</head>\n<body>\n<main>\n<h1>";
  html += escape_html(title);
  html += "</h1>\n";
  html += body;
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace

std::string size_words(uint64_t bytes) {
  static const char* kUnits[] = {"KiB", "MiB", "GiB"};
  // Returning here for small values means the loop below runs at least once, so unit is never
  // still -1 when it indexes kUnits.
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = double(bytes);
  int unit = -1;
  // Stops at GiB, the last unit in the table, so 2048 GiB stays "2048 GiB".
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // Whole values lose the decimal: 268435456 is divided twice to 256 and gives "256 MiB", while
  // 1572864 gives "1.5 MiB".
  std::snprintf(text, sizeof text, value == double(uint64_t(value)) ? "%.0f %s" : "%.1f %s", value,
                kUnits[unit]);
  return text;
}

// The limit is only shown to the user here; the form itself does not enforce it.
std::string upload_form_page(uint64_t max_upload) {
  return page("Upload an environment",
              "<p>Choose a compiled environment package: the file ending in .env that Ambiora "
              "makes when it compiles an environment, at most " +
                  size_words(max_upload) +
                  ". It is published once the community's operator has looked at it.</p>\n"
                  "<form method=\"post\" action=\"/uploadenv.php\" "
                  "enctype=\"multipart/form-data\">\n"
                  "<p><label for=\"package\">Environment package (.env file)</label>\n"
                  "<input type=\"file\" id=\"package\" name=\"package\" accept=\".env\" "
                  "required></p>\n"
                  "<p><button type=\"submit\">Upload</button></p>\n"
                  "</form>\n");
}

int upload_status(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Received:
    case UploadOutcome::Published:
      return 200;
    case UploadOutcome::TooLarge:
      return 413;
    case UploadOutcome::AlreadyPublished:
    case UploadOutcome::AlreadyWaiting:
      return 409;
    case UploadOutcome::Busy:
      return 429;
    case UploadOutcome::NoRoom:
      return 507;
    case UploadOutcome::Failed:
      return 500;
    // Covers the outcomes where the request or package itself was at fault, such as NotForm,
    // BadName or Incomplete.
    default:
      return 400;
  }
}

// The name goes in unescaped, so HTML callers must escape the result. Each limit matters for one
// outcome only: max_upload for TooLarge, max_entries for TooManyEntries.
std::string upload_sentence(const UploadResult& r, uint64_t max_upload, uint64_t max_entries) {
  const std::string name = r.name.empty() ? "The upload" : r.name;
  switch (r.outcome) {
    case UploadOutcome::Received:
      return name + " (" + size_words(r.size) +
             ") was received and will be in the catalogue once the operator publishes it.";
    case UploadOutcome::Published:
      return name + " (" + size_words(r.size) + ") was received and is now in the catalogue.";
    case UploadOutcome::NotForm:
      return "Nothing was uploaded: send the package from the form.";
    case UploadOutcome::NoFile:
      return "Nothing was uploaded: choose a package file in the form first.";
    case UploadOutcome::SecondFile:
      return "Nothing was uploaded: send one package at a time.";
    case UploadOutcome::BadName:
      return name +
             " was not accepted: a package must be a plain file name ending in .env, of at "
             "most 255 bytes, without slashes, backslashes, \"..\", \"++\", a leading \"-\" "
             "or characters that turn the direction of the text.";
    case UploadOutcome::TooLarge:
      return name + " was not accepted: it is larger than the limit of " + size_words(max_upload) +
             ".";
    case UploadOutcome::NotPackage:
      return name +
             " was not accepted: it is not an environment package (upload the .env file "
             "that compiling an environment makes).";
    case UploadOutcome::TooManyEntries:
      return name + " was not accepted: a package may hold at most " + std::to_string(max_entries) +
             " files.";
    case UploadOutcome::AlreadyPublished:
      return name +
             " was not accepted: a package of that name is already published, so rename "
             "yours and upload it again.";
    case UploadOutcome::AlreadyWaiting:
      return name +
             " was not accepted: a package of that name is already waiting for the operator, "
             "so rename yours and upload it again.";
    case UploadOutcome::Busy:
      return "Nothing was uploaded: another upload from your address is still in progress; "
             "please try again once it has finished.";
    case UploadOutcome::NoRoom:
      return "Nothing was kept: the service has no room for uploads at the moment; please try "
             "again later.";
    case UploadOutcome::Incomplete:
      return "The upload did not arrive whole, so nothing was kept; please try again.";
    case UploadOutcome::Failed:
      return "The upload could not be stored because of a fault on the server, so nothing was "
             "kept; please try again later.";
  }
  // Reached only by a value that matches no case above.
  return {};
}

std::string upload_answer_page(const UploadResult& result, uint64_t max_upload,
                               uint64_t max_entries) {
  const int status = upload_status(result.outcome);
  // The title follows the status, so a new outcome needs a fitting code in upload_status(): 507
  // gives "Upload failed", 409 "Upload refused".
  const char* title = status == 200   ? "Upload received"
                      : status >= 500 ? "Upload failed"
                                      : "Upload refused";
  // The whole sentence is escaped because it can contain the upload's name; the markup around it
  // is fixed.
  return page(title, "<p>" + escape_html(upload_sentence(result, max_upload, max_entries)) +
                         "</p>\n<p><a href=\"/uploadenv.php\">Upload another package</a></p>\n");
}

}  // namespace ambiora
