/*
 * Turns the command line into a ServiceOptions and an outcome that main acts on: run, print the
 * help, or print an error with the usage line. parse_service_options looks each argument up in one
 * of two tables, flags or options with a value, and the option's setter parses the text and writes
 * straight into the result. The number and address parsers above it report failure by returning
 * false, which becomes the error message. Rules that involve several options are checked after the
 * last argument, so the order of options does not matter to them.
 */
#include "service/options.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>

#include "service/client_address.h"
#include "service/run_counter.h"

namespace ambiora {
namespace {

// The whole text must be decimal digits: a sign, a blank, trailing characters or a value beyond 64
// bits is refused. out may have been written even then, as "12x" stores 12 before the leftover x
// is noticed, so callers pass a local variable.
bool parse_number(std::string_view text, uint64_t& out) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// A byte count with an optional binary suffix: 300000, 64K, 256M, 1G (KiB, MiB, GiB also read).
bool parse_size(std::string_view text, uint64_t& out) {
  // Suffixes are case-sensitive, so 64K is read and 64k is refused. The shift is the power of two:
  // 64K becomes 64 << 10, which is 65536.
  static const std::pair<std::string_view, int> kSuffixes[] = {
      {"KiB", 10}, {"MiB", 20}, {"GiB", 30}, {"K", 10}, {"M", 20}, {"G", 30}};
  int shift = 0;
  for (const auto& [suffix, bits] : kSuffixes) {
    if (text.size() > suffix.size() && text.ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      shift = bits;
      break;
    }
  }
  uint64_t value = 0;
  // Comparing with the shifted maximum catches overflow before the shift can lose bits: with G the
  // largest number accepted is 17179869183. Zero is refused as well, which matters for --min-rate,
  // since the server grants 1 / min_rate seconds for a byte.
  if (!parse_number(text, value) || value == 0 || value > (UINT64_MAX >> shift)) return false;
  out = value << shift;
  return true;
}

// low and high are both inclusive and must not be negative: they are compared as uint64_t, where a
// negative low would become a huge number. As high is an int, the cast of an accepted value loses
// nothing. out keeps its old value on failure.
bool parse_int(std::string_view text, int low, int high, int& out) {
  uint64_t value = 0;
  if (!parse_number(text, value) || value < uint64_t(low) || value > uint64_t(high)) return false;
  out = int(value);
  return true;
}

// HOST:PORT, with an IPv6 host in brackets ([::1]:8443).
bool parse_listen(std::string_view text, std::string& host, int& port) {
  // The last colon separates the port, so [::1]:8443 splits into [::1] and 8443. An address
  // without a port, [::1], splits inside the brackets into "[:" and 1, and the bracket check
  // refuses it.
  size_t colon = text.rfind(':');
  // An empty host is refused here, and h.front() below depends on that.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view h = text.substr(0, colon);
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string_view::npos) {
    // An IPv6 address without brackets is ambiguous: in ::1:8443 the last group could be a port or
    // part of the address.
    return false;
  }
  // Port 0 is let through on purpose: the system then picks a free port, and main prints the one
  // that bind returns. The host is not checked here, so a wrong one shows up only when main binds.
  if (!parse_int(text.substr(colon + 1), 0, 65535, port)) return false;
  host = std::string(h);
  return true;
}

}  // namespace

// main uses this to choose whether its database error may show the value, so another URI form that
// can carry a password would have to be recognised here too.
bool is_postgres_uri(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// Shown after an error and as the first line of the help. The options are listed by hand here, in
// service_help and in the tables of parse_service_options, so a change to one needs the same
// change in the others.
std::string service_usage() {
  return "usage: ambiora-service --packages DIR --incoming DIR --db FILE|postgresql://... "
         "[--listen HOST:PORT] (--cert CERT.pem --key KEY.pem | --plain) [--max-upload SIZE] "
         "[--publish-uploads] [--threads N] [--request-timeout SECONDS] [--min-rate SIZE] "
         "[--client-connections N] [--client-uploads N] [--max-connections N] "
         "[--trusted-proxy ADDRESS]... "
         "[--upload-quota SIZE] [--upload-files N] [--min-free SIZE] [--max-entries N] "
         "[--program-id ID]... [--max-programs N] [--help]";
}

// The defaults are written out as text and not read from the options, so they have to be changed
// along with the values they describe. The 10 seconds at the end are ConnectionLimits::stop_grace,
// which main leaves at its default.
std::string service_help() {
  return service_usage() +
         "\n\n"
         "Serves a community's environment packages: the catalogue (/envslist.php), the\n"
         "downloads (/official/NAME.env), the run counter (/game_center.php) and the upload\n"
         "page (/uploadenv.php).\n\n"
         "  --packages DIR        published packages: every NAME.env here is in the catalogue\n"
         "                        and can be downloaded\n"
         "  --incoming DIR        where good uploads are written, for the operator to review\n"
         "                        and publish by moving them into the packages folder\n"
         "  --db FILE             SQLite database of run counts and uploads (created when\n"
         "                        missing; WAL mode, so FILE-wal and FILE-shm live beside it)\n"
         "  --db postgresql://... a PostgreSQL database instead (a libpq connection URI); the\n"
         "                        tables are created when missing, and several services may\n"
         "                        share it\n"
         "  --listen HOST:PORT    address to listen on (default 127.0.0.1:8443; port 0 takes\n"
         "                        any free port; IPv6 as [::1]:8443). The address actually\n"
         "                        used is printed on standard output.\n"
         "  --cert CERT.pem       TLS certificate chain (PEM) for HTTPS\n"
         "  --key KEY.pem         its private key (PEM)\n"
         "  --plain               plain HTTP instead of HTTPS, for use behind a reverse proxy\n"
         "                        that does TLS; never expose it directly\n"
         "  --max-upload SIZE     largest package accepted, in bytes or with K, M or G\n"
         "                        (default 256M)\n"
         "  --publish-uploads     publish a good upload at once (into the packages folder)\n"
         "                        instead of leaving it in the incoming folder; an upload\n"
         "                        never replaces a package that is already published\n"
         "  --threads N           connections served at the same time (default 64)\n"
         "  --request-timeout S   seconds a client has to complete the TLS handshake and to\n"
         "                        send a request head; a request body or answer must then\n"
         "                        keep up --min-rate, with at most this many seconds in hand\n"
         "                        (default 30)\n"
         "  --min-rate SIZE       bytes per second an upload or download must keep up on\n"
         "                        average; a slower one is closed (default 16K)\n"
         "  --client-connections N  connections one client address may hold at once\n"
         "                        (default 16; an IPv6 client is its /64)\n"
         "  --client-uploads N    uploads one client address may have in progress (default 2)\n"
         "  --max-connections N   open connections in all; when they are taken, the one idle\n"
         "                        for longest is closed for a newcomer (default: as many as\n"
         "                        the open-file limit allows)\n"
         "  --trusted-proxy ADDR  a reverse proxy at ADDR: its connections are not limited per\n"
         "                        address, and the client of its requests is the address in\n"
         "                        its X-Real-IP header (may be given more than once)\n"
         "  --upload-quota SIZE   bytes that the folder uploads go to may hold (default 10G)\n"
         "  --upload-files N      files that folder may hold (default 1000)\n"
         "  --min-free SIZE       uploads are refused while its file system has less free\n"
         "                        space than this (default 1G); run reports go on\n"
         "  --max-entries N       entries a package may hold to be accepted (default 65536)\n"
         "  --program-id ID       a program identifier the run counter accepts (may be given\n"
         "                        more than once); without any, it counts up to\n"
         "                        --max-programs different identifiers (default 100)\n"
         "  --help                this text\n\n"
         "SIGTERM or SIGINT stops the service: it stops accepting, lets running requests end\n"
         "(at most 10 seconds), and closes the database.\n";
}

// The options are only complete when the outcome is Run: on Help or Error, the setters that ran
// before it have already written their fields, so a caller must look at the outcome first.
ParsedOptions parse_service_options(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  ServiceOptions& o = parsed.options;
  auto fail = [&](std::string message) {
    parsed.outcome = OptionsOutcome::Error;
    parsed.error = std::move(message);
    return parsed;
  };

  using Setter = std::function<bool(std::string_view)>;
  // The inner lambda refers to the option field itself and not to the parameter, so it stays valid
  // after path_setter returns, for as long as parsed exists. An empty value is stored but reported
  // as bad, which ends the parse.
  auto path_setter = [](std::filesystem::path& field) {
    return Setter([&field](std::string_view v) {
      field = std::filesystem::path(v);
      return !v.empty();
    });
  };
  // Giving an option twice keeps the last value, except for --trusted-proxy and --program-id,
  // which add to a list. std::less<> lets find() take a string_view without building a string.
  const std::map<std::string, Setter, std::less<>> with_value = {
      {"--packages", path_setter(o.packages_dir)},
      {"--incoming", path_setter(o.incoming_dir)},
      {"--db",
       [&](std::string_view v) {
         o.db = std::string(v);
         return !v.empty();
       }},
      {"--cert", path_setter(o.cert_path)},
      {"--key", path_setter(o.key_path)},
      {"--listen",
       [&](std::string_view v) { return parse_listen(v, o.listen_host, o.listen_port); }},
      {"--max-upload", [&](std::string_view v) { return parse_size(v, o.max_upload); }},
      {"--threads", [&](std::string_view v) { return parse_int(v, 2, 4096, o.threads); }},
      {"--request-timeout",
       [&](std::string_view v) { return parse_int(v, 1, 86400, o.request_timeout); }},
      {"--min-rate", [&](std::string_view v) { return parse_size(v, o.min_rate); }},
      {"--client-connections",
       [&](std::string_view v) { return parse_int(v, 1, 100000, o.client_connections); }},
      {"--max-connections",
       [&](std::string_view v) { return parse_int(v, 1, 1000000, o.max_connections); }},
      {"--client-uploads",
       [&](std::string_view v) { return parse_int(v, 1, 4096, o.client_uploads); }},
      {"--trusted-proxy",
       [&](std::string_view v) {
         // The proxy is stored in the form that client_of returns and not as typed, because main
         // passes the list on to be matched with client addresses.
         const std::string client = client_of(v);
         if (client.empty()) return false;
         o.trusted_proxies.push_back(client);
         return true;
       }},
      {"--upload-quota", [&](std::string_view v) { return parse_size(v, o.upload_quota); }},
      {"--upload-files",
       [&](std::string_view v) { return parse_int(v, 1, 10000000, o.upload_files); }},
      {"--min-free", [&](std::string_view v) { return parse_size(v, o.min_free); }},
      {"--max-entries",
       [&](std::string_view v) { return parse_int(v, 1, 1 << 30, o.max_entries); }},
      {"--program-id",
       [&](std::string_view v) {
         // The identifier is tried out as the gamename of a run report, so parse_run_report
         // decides what is acceptable and no second set of rules has to be kept here.
         if (!parse_run_report("gamename=" + std::string(v))) return false;
         o.program_ids.emplace_back(v);
         return true;
       }},
      {"--max-programs",
       [&](std::string_view v) { return parse_int(v, 1, 10000000, o.max_programs); }},
  };
  const std::map<std::string, bool*, std::less<>> flags = {
      {"--plain", &o.plain}, {"--publish-uploads", &o.publish_uploads}};

  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Help wins over whatever follows it and over missing required options, but an error in an
    // earlier argument is reported first.
    if (arg == "--help" || arg == "-h") {
      parsed.outcome = OptionsOutcome::Help;
      return parsed;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (auto flag = flags.find(name); flag != flags.end()) {
      if (value) return fail(std::string(name) + " takes no value");
      *flag->second = true;
      continue;
    }
    auto option = with_value.find(name);
    if (option == with_value.end()) return fail("unknown option " + std::string(arg));
    // --db= has a value, though an empty one, and goes on to its setter; only an option without an
    // equals sign takes the next argument. That argument is taken as it is, even when it looks
    // like an option: --db --plain names a database "--plain".
    if (!value) {
      if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
      value = args[++i];
    }
    if (!option->second(*value)) {
      // The message repeats the value. The setter of --db fails only on an empty one, so a
      // password in a database URI does not get here.
      return fail("bad value for " + std::string(name) + ": " + std::string(*value));
    }
  }

  if (o.packages_dir.empty() || o.incoming_dir.empty() || o.db.empty()) {
    return fail("--packages, --incoming and --db are required");
  }
  // Plain HTTP with a certificate is treated as a contradiction instead of ignoring one of the
  // two. Together with the next check, it means that main calls make_tls only when both paths are
  // given.
  if (o.plain && (!o.cert_path.empty() || !o.key_path.empty())) {
    return fail("--plain serves without TLS: give it no --cert or --key");
  }
  if (!o.plain && (o.cert_path.empty() || o.key_path.empty())) {
    return fail("HTTPS needs both --cert and --key (or --plain behind a TLS proxy)");
  }
  parsed.outcome = OptionsOutcome::Run;
  return parsed;
}

}  // namespace ambiora
