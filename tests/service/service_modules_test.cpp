// The service's modules on their own: the command line, package names, the package layout check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "package/layout_check.h"
#include "package_bytes.h"
#include "service/catalogue.h"
#include "service/multipart.h"
#include "service/options.h"
#include "service/package_names.h"
#include "service_process.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using testing::package_bytes;

// Tests option parsing, the file-name rule and the package layout check without a running server.
// The larger tests are rows of input and expected result, run through one loop that names the
// failing row. kRequired holds the folder and database options, and with_required() puts them
// before the case's own, so that a row shows just what it is about. ProgramHelpAndUsage alone runs
// the real binary, to check output and exit codes.
const std::vector<std::string> kRequired = {"--packages", "p", "--incoming", "i", "--db", "d"};

std::vector<std::string> with_required(std::vector<std::string> args) {
  args.insert(args.begin(), kRequired.begin(), kRequired.end());
  return args;
}

TEST(ServiceOptions, DefaultsAndValues) {
  ParsedOptions parsed = parse_service_options(with_required({"--plain"}));
  ASSERT_EQ(parsed.outcome, OptionsOutcome::Run) << parsed.error;
  EXPECT_EQ(parsed.options.listen_host, "127.0.0.1");
  EXPECT_EQ(parsed.options.listen_port, 8443);
  // 256u << 20 is 268435456 bytes, 256 MiB.
  EXPECT_EQ(parsed.options.max_upload, 256u << 20);
  EXPECT_FALSE(parsed.options.publish_uploads);

  // Covers both spellings, --key=k.pem and a separate value; the brackets around an IPv6 host are
  // dropped, and 64K becomes 64 * 1024 = 65536.
  parsed = parse_service_options(
      with_required({"--cert", "c.pem", "--key=k.pem", "--listen=[::1]:0", "--max-upload", "64K",
                     "--publish-uploads", "--threads", "8"}));
  ASSERT_EQ(parsed.outcome, OptionsOutcome::Run) << parsed.error;
  EXPECT_EQ(parsed.options.listen_host, "::1");
  EXPECT_EQ(parsed.options.listen_port, 0);
  EXPECT_EQ(parsed.options.max_upload, 65536u);
  EXPECT_EQ(parsed.options.key_path, "k.pem");
  EXPECT_TRUE(parsed.options.publish_uploads);
  EXPECT_EQ(parsed.options.threads, 8);

  EXPECT_EQ(parse_service_options(with_required({"--help"})).outcome, OptionsOutcome::Help);
}

TEST(ServiceOptions, MistakesAreRefused) {
  // Each row breaks one rule, such as a port above 65535, a limit of zero, an unknown suffix, or
  // TLS files together with --plain.
  const std::vector<std::vector<std::string>> cases = {
      with_required({"--plain", "--bogus"}),
      {"--incoming", "i", "--db", "d", "--plain"},  // no --packages
      with_required({}),                            // neither TLS nor --plain
      with_required({"--cert", "c.pem"}),           // no key
      with_required({"--plain", "--cert", "c.pem", "--key", "k.pem"}),
      with_required({"--plain", "--listen", "8443"}),
      with_required({"--plain", "--listen", "127.0.0.1:70000"}),
      with_required({"--plain", "--max-upload", "0"}),
      with_required({"--plain", "--max-upload", "12Q"}),
      with_required({"--plain", "--threads", "many"}),
      with_required({"--plain=yes"}),
      with_required({"--plain", "--db"}),  // value missing
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    const ParsedOptions parsed = parse_service_options(args);
    EXPECT_EQ(parsed.outcome, OptionsOutcome::Error) << line;
    // A refusal must also carry a message.
    EXPECT_FALSE(parsed.error.empty()) << line;
  }
}

// The program itself: --help on standard output with every option, a mistake as a usage line on
// standard error with a nonzero exit.
TEST(ServiceOptions, ProgramHelpAndUsage) {
  auto run = [](const std::string& args, std::string& out) {
    // 2>&1 puts standard error into the same pipe, so the usage text of a mistake is captured too.
    const std::string command = "'" + testing::service_binary().string() + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A program ended by a signal has no exit code; -1 matches neither expected value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string help;
  EXPECT_EQ(run("--help", help), 0);
  for (const char* option :
       {"--packages", "--incoming", "--db", "--listen", "--cert", "--key", "--plain",
        "--max-upload", "--publish-uploads", "--threads", "--request-timeout", "--help"}) {
    // The two leading spaces ask for an indented entry; a mention in running text after a single
    // space does not count.
    EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
  }
  std::string usage;
  EXPECT_EQ(run("--packages p --bogus", usage), 2);
  EXPECT_NE(usage.find("usage: ambiora-service"), std::string::npos) << usage;
  EXPECT_NE(usage.find("--bogus"), std::string::npos) << usage;
}

TEST(PackageNames, WhatTheProgramCanFetchBack) {
  // The explicit length 9 keeps the NUL inside its string, which would otherwise end at nul. The
  // bytes c0 af are an overlong UTF-8 form of the slash, so they are refused as invalid.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"castle.env", true},
      {"The Old Mill 2.env", true},
      {"caf\xc3\xa9.env", true},  // UTF-8
      {"a.b.env", true},
      {".env", false},  // empty name
      {"castle", false},
      {"castle.ENV", false},
      {"castle.env.txt", false},
      {"../castle.env", false},
      {"sub/castle.env", false},
      {"a\\b.env", false},
      {"a..b.env", false},
      {"tab\tname.env", false},
      {std::string("nul\0x.env", 9), false},
      {"del\x7f.env", false},
      {"x.envy.env", false},  // the program would ask for "xy.env"
      {"a++b.env", false},    // the catalogue's separator
      {"bad\xff.env", false},
      {"over\xc0\xaflong.env", false},
      {".upload-abc123.part", false},  // upload temporary files
  };
  for (const auto& [name, good] : cases) {
    EXPECT_EQ(is_package_file_name(name), good) << name;
  }
}

TEST(PackageLayout, MagicAndEveryEntryInsideTheFile) {
  // One entry takes 18 header bytes (8 + 8 + 2), or 24 in the old layout, then name and data.
  const std::string two = package_bytes({{"environment.txt", std::string(40, 'x')}, {"a", "yy"}});
  const std::string old = package_bytes({{"environment.txt", std::string(40, 'x')}}, true);
  // In the wrap case the file has 4 + 18 + 1 = 23 bytes and a stored size of 2^64 - 1. A 64-bit
  // sum of 23 and that size wraps to 22, which would look as if it lay inside the file.
  const std::vector<std::pair<std::string, PackageLayout>> cases = {
      {two, PackageLayout::Good},
      {old, PackageLayout::Good},
      {"", PackageLayout::NoMagic},
      {"2zl", PackageLayout::NoMagic},
      {"PK\x03\x04" + two.substr(4), PackageLayout::NoMagic},
      {"2zlp", PackageLayout::NoEntries},
      {two.substr(0, two.size() - 1), PackageLayout::EntryPastEnd},  // data cut
      {two + "z", PackageLayout::EntryPastEnd},                      // a stray byte
      {two.substr(0, 4 + 18 + 5), PackageLayout::EntryPastEnd},      // name cut
      {two.substr(0, 4 + 10), PackageLayout::EntryPastEnd},          // header cut
      {old.substr(0, 4 + 20), PackageLayout::EntryPastEnd},          // the longer old header
      // A stored size near 2^64 must not wrap around.
      {"2zlp" + std::string(8, '\0') + std::string(8, '\xff') +
           "\x01\x00"
           "n",
       PackageLayout::EntryPastEnd},
  };
  // The process id keeps parallel runs of the tests from sharing this file.
  const fs::path path = fs::temp_directory_path() / ("layout-" + std::to_string(::getpid()));
  for (size_t i = 0; i < cases.size(); ++i) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the check reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << cases[i].first;
    EXPECT_EQ(check_package_layout(path), cases[i].second) << "case " << i;
  }
  uint64_t entries = 0;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << two;
  EXPECT_EQ(check_package_layout(path, &entries), PackageLayout::Good);
  EXPECT_EQ(entries, 2u);
  fs::remove(path);
  // A missing file is told apart from one without the magic.
  EXPECT_EQ(check_package_layout(path), PackageLayout::Unreadable);
}

// The form parser sees a body in whatever pieces the connection gives: one byte at a time, or
// all at once, a boundary split anywhere, gives the same parts.
TEST(MultipartParser, SameFormInAnyPieces) {
  const std::string data = "2zlp\r\n--not the boundary\r\n" + std::string(3000, 'd');
  const std::string body =
      "preamble\r\n--B0und\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n"
      "field\r\n--B0und\r\nContent-Disposition: form-data; name=\"package\"; "
      "filename=\"a \\\"b\\\".env\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
      data + "\r\n--B0und--\r\nepilogue " + std::string(5000, 'e');
  for (size_t piece : {size_t(1), size_t(7), size_t(4096), body.size()}) {
    SCOPED_TRACE(piece);
    std::vector<FormPart> parts;
    std::string file;
    MultipartParser parser(
        "B0und",
        [&](const FormPart& part) {
          parts.push_back(part);
          return true;
        },
        [&](const char* bytes, size_t size) {
          if (parts.back().name == "package") file.append(bytes, size);
          return true;
        });
    for (size_t at = 0; at < body.size(); at += piece) {
      ASSERT_TRUE(parser.feed(body.data() + at, std::min(piece, body.size() - at)));
    }
    EXPECT_TRUE(parser.complete());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].filename, "");
    EXPECT_EQ(parts[1].filename, "a \"b\".env");
    EXPECT_EQ(parts[1].content_type, "application/octet-stream");
    EXPECT_EQ(file, data);
  }
  // Part headers past their bound, or no closing boundary, are not a form.
  MultipartParser endless(
      "B", [](const FormPart&) { return true; }, [](const char*, size_t) { return true; });
  const std::string head = "--B\r\nX-Filler: " + std::string(MultipartParser::kMaxPartHead, 'f');
  EXPECT_FALSE(endless.feed(head.data(), head.size()));
  EXPECT_TRUE(endless.malformed());
  EXPECT_EQ(form_boundary("multipart/form-data; boundary=\"a b\""), "a b");
  EXPECT_EQ(form_boundary("text/plain; boundary=x"), std::nullopt);
  EXPECT_EQ(form_boundary("multipart/form-data; boundary=" + std::string(71, 'b')), std::nullopt);
}

// Writes to an upload's temporary file in the packages folder (--publish-uploads) do not make
// the catalogue be built again; a package that appears does.
TEST(CatalogueCache, UploadsInProgressDoNotRebuildIt) {
  const fs::path dir = fs::temp_directory_path() / ("catalogue-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.env") << "aaaa";
  CatalogueCache cache(dir, std::chrono::hours(1));
  const auto first = cache.get();
  ASSERT_TRUE(first);
  for (int i = 0; i < 3; ++i) {
    std::ofstream(dir / ".upload-Ab12Cd.part", std::ios::app) << std::string(4096, 'p');
    EXPECT_EQ(cache.get(), first);
  }
  std::ofstream(dir / "b.env") << "bb";
  const auto second = cache.get();
  EXPECT_NE(second, first);
  EXPECT_EQ(*second, "a.env++4\\b.env++2\\");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ambiora
