/*
 * Reads an environment's definition files line by line into a scratch World and turns whatever a
 * line loses into findings. folder_files or package_files supplies the file list,
 * check_environment hands it to a Checker, and run() feeds check_file from a queue that travel
 * points extend. check_file applies each line first and judges its columns next, then settles what
 * needs the finished map: coordinates, the start position and silences. What is learnt about
 * sounds and other packages is kept for the whole run, while uses_, said_, asked_, heard_ and
 * file_findings_ start afresh with each file.
 */
#include "world/definition_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "package/name_match.h"
#include "package/text_decode.h"
#include "world/apply_line.h"
#include "world/definition.h"
#include "world/file_names.h"
#include "world/silence_check.h"
#include "world/world.h"

namespace ambiora {

namespace {

// Files of 16 bytes or less are never enciphered: compiling leaves them out of the package, and
// a reader takes such an entry as empty.
constexpr uint64_t kLargestUnpacked = 16;
// Random ambience families with more members than this are not looked up one by one.
constexpr int64_t kLargestFamily = 1000;

// Touches only A to Z, whatever the locale, so the bytes of accented or multi-byte letters pass
// through unchanged.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool ends_with_txt(std::string_view name) {
  // The size test keeps substr in range and also rules out a file called just ".txt", which has no
  // name before the ending.
  return name.size() > 4 && lower_ascii(name.substr(name.size() - 4)) == ".txt";
}

// files_ stays empty until list() has succeeded, so list() must run before the object is handed to
// a checker.
class FolderFiles : public EnvironmentFiles {
 public:
  explicit FolderFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  bool list(std::string& error) {
    std::error_code ec;
    // With an error code the constructor does not throw; a folder that cannot be opened sets ec.
    std::filesystem::directory_iterator it(folder_, ec), end;
    if (ec) {
      error = "cannot be read as a folder: " + ec.message();
      return false;
    }
    // increment(ec) reports a failure through ec instead of throwing, and the loop then stops. The
    // test after the loop is what tells a listing cut short from one that reached its end.
    for (; !ec && it != end; it.increment(ec)) {
      // The folder as the compiler packs it: links and whatever is not a regular file are left
      // out, so a linked sound is reported as missing and a linked text is never read.
      std::error_code kind;
      // symlink_status looks at the link itself, not at its target, so a link is never a regular
      // file here. A status that cannot be read fails the test too.
      if (!std::filesystem::is_regular_file(it->symlink_status(kind))) continue;
      // On failure file_size returns a huge number, so kind has to be tested before size is
      // stored.
      const uint64_t size = std::filesystem::file_size(it->path(), kind);
      if (kind) continue;
      files_.push_back({it->path().filename().string(), size});
    }
    if (ec) {
      error = "cannot be listed: " + ec.message();
      return false;
    }
    // Directory order is unspecified; sorting makes the findings come out the same on every run.
    // Capitals sort before small letters, so of "Hall.txt" and "hall.txt" find_map, which takes
    // the last match, picks "hall.txt".
    std::sort(files_.begin(), files_.end(),
              [](const File& a, const File& b) { return a.name < b.name; });
    return true;
  }
  std::optional<std::string> read_text(const File& file) const override {
    // Binary mode keeps CR and LF as they stand in the file; check_file reports a line feed
    // without its CR and would miss it if line ends were translated.
    std::ifstream in(folder_ / file.name, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return decode_text(bytes);
  }
  std::string_view where() const override { return "folder"; }

 private:
  std::filesystem::path folder_;
};

class PackageFiles : public EnvironmentFiles {
 public:
  explicit PackageFiles(std::unique_ptr<Package> package) : package_(std::move(package)) {
    for (const Package::Entry& e : package_->entries()) files_.push_back({e.name, e.size});
  }
  std::optional<std::string> read_text(const File& file) const override {
    // The loader reads the last entry of that name.
    const Package::Entry* entry = nullptr;
    for (const Package::Entry& e : package_->entries())
      if (e.name == file.name) entry = &e;
    if (!entry) return std::nullopt;
    std::optional<EntryBytes> bytes = package_->read(*entry);
    if (!bytes) return std::nullopt;
    return decode_text(*bytes);
  }
  std::string_view where() const override { return "package"; }

 private:
  std::unique_ptr<Package> package_;
};

// What a travel point into another environment finds there.
struct OtherEnvironment {
  // exists without readable means that the file is there but did not open as a package. The
  // password means something only when readable is true.
  bool exists = false, readable = false;
  std::string password;
  std::unique_ptr<Package> package;
};

// A coordinate read from a line, held back until the whole file is read: a maxx, maxy or maxz line
// may come after the objects it has to contain.
struct Coordinate {
  size_t line, column;
  Axis axis;
  int64_t value;
};

// Checks one environment and is good for one run(), which moves the findings out. It holds
// references to the files, the place and the key table, so these must outlive it.
class Checker {
 public:
  Checker(const EnvironmentFiles& files, const CheckPlace& place, const KeyTable& keys)
      : files_(files), place_(place), keys_(keys) {
    // The keys are views of the names inside files_ and the values point at its elements, so the
    // file list must not change while the Checker lives.
    for (const auto& f : files_.files()) exact_.emplace(f.name, &f);
  }

  std::vector<Finding> run();

 private:
  // The file the loader finds for a map name: the last one equal up to letter case.
  const EnvironmentFiles::File* find_map(std::string_view name) const {
    const EnvironmentFiles::File* found = nullptr;
    for (const auto& f : files_.files())
      if (names_equal_nocase(f.name, name)) found = &f;
    return found;
  }
  void check_file(const EnvironmentFiles::File& file);
  // What a line laid or declared that sounds are named after (boxes_before: the tile layer's
  // size before the line).
  void note_uses(const World& world, size_t line, const LineReport& report,
                 const DefinitionLine& text, size_t boxes_before, const ObjectLine* object);
  // The sounds the map plays that no line names, and a start that leaves the player in silence.
  void check_silences(const World& world, bool main_map, size_t start_line);
  void add(size_t line, size_t column, std::string text) {
    // Findings gather per file so that check_file can sort them by place before they join
    // findings_. Errors do not come this way: they go straight into findings_.
    file_findings_.push_back({current_, line, column, Severity::Warning, std::move(text)});
  }
  // A sound the map plays; the problem says what is wrong, "" when nothing is.
  struct SoundCheck {
    std::string problem;
    std::string detail;  // what the problem says beyond the sound's absence
  };
  // The reference stays good while more sounds are looked up, because an unordered_map does not
  // move its elements when it grows and nothing is erased from this one.
  const SoundCheck& sound_check(const std::string& name);
  const std::string& sound_problem(const std::string& name) { return sound_check(name).problem; }
  void check_travel(size_t line, const LineReport& report, const TravelPointLine& travel);
  // Returns whether a member of the family may be heard.
  bool check_family(size_t line, const LineReport& report, const RandomAmbience& r);
  OtherEnvironment& other(const std::string& name);
  void want_map(const EnvironmentFiles::File& file) {
    // A name is marked when it is queued, not when it is checked, so two maps that lead to each
    // other, or several travel points to one map, still give one check per file.
    if (done_.insert(file.name).second) queue_.push_back(&file);
  }

  const EnvironmentFiles& files_;
  const CheckPlace& place_;
  const KeyTable& keys_;
  std::unordered_map<std::string_view, const EnvironmentFiles::File*> exact_;
  std::unordered_map<std::string, SoundCheck> sound_checks_;
  std::map<std::string, OtherEnvironment> others_;
  std::vector<const EnvironmentFiles::File*> queue_;
  std::unordered_set<std::string> done_;
  std::string current_;
  std::vector<Finding> file_findings_;
  // Of the file being checked: what its lines use, the sounds reported already, whether any
  // sound was looked up and whether any is there.
  MapUses uses_;
  std::set<std::string> said_;
  bool asked_ = false, heard_ = false;
  std::vector<Finding> findings_;
};

// Works out once per name what is wrong with a sound and remembers the answer, good or bad.
// problem is the full sentence for a column that names the sound; detail is only the reason, which
// check_silences passes on for sounds that no line names.
const Checker::SoundCheck& Checker::sound_check(const std::string& name) {
  const auto known = sound_checks_.find(name);
  if (known != sound_checks_.end()) return known->second;
  SoundCheck check;
  const std::string where(files_.where());
  const auto found = exact_.find(name);
  if (found != exact_.end()) {
    // A sound of 16 bytes is reported, one of 17 is not.
    if (found->second->size <= kLargestUnpacked) {
      check.detail = in_quotes(name) + " has 16 bytes or less: " +
                     (where == "folder" ? "compiling leaves it out of the package"
                                        : "it reads as empty and plays nothing");
      check.problem = "sound " + check.detail;
    }
  } else {
    // The exact lookup has failed, so a match found here can differ only in letter case. It gives
    // the author the likely cause but does not make the sound count as present.
    const EnvironmentFiles::File* other_case = nullptr;
    for (const auto& f : files_.files())
      if (names_equal_nocase(f.name, name)) other_case = &f;
    check.problem = "sound " + in_quotes(name) + " is not in the " + where;
    if (other_case) {
      check.detail = "only " + in_quotes(other_case->name) +
                     " is, and sounds are looked up with their exact letter case";
      check.problem += "; " + check.detail;
    } else if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
      check.detail = "sounds lie in the environment's own folder; sub-folders are not packed";
      check.problem += " (" + check.detail + ")";
    }
  }
  return sound_checks_.emplace(name, std::move(check)).first->second;
}

// Opens another environment's package at most once per run and remembers failures as well, so many
// travel points to one broken package cost one attempt. The package stays open in others_ for the
// map lookups that follow.
OtherEnvironment& Checker::other(const std::string& name) {
  const auto known = others_.find(name);
  if (known != others_.end()) return known->second;
  OtherEnvironment env;
  // An absolute name would replace env_folder in this join and ".." would climb out of it, so
  // check_travel tests the name with stays_inside_folder before it calls here.
  const std::filesystem::path path = place_.env_folder / name;
  std::error_code ec;
  env.exists = std::filesystem::is_regular_file(path, ec);
  if (env.exists) env.package = Package::open(path.string(), place_.key);
  if (env.package) {
    env.readable = true;
    env.password = definition_password(read_package_entry(*env.package, "environment.txt"));
  }
  return others_.emplace(name, std::move(env)).first->second;
}

// Goes from the environment to the code to the map and stops at the first problem, so a travel
// point gives at most one finding. A map of the same environment is queued for checking; a map of
// another environment is only looked up, not checked.
void Checker::check_travel(size_t line, const LineReport& report, const TravelPointLine& travel) {
  const TravelPoint& t = travel.point;
  if (leads_nowhere(t.map) || leads_nowhere(t.environment)) return;
  const size_t map_column = report.column_named("map");
  // A target in the environment's own package is looked for among the files at hand, not in env/,
  // and its code is not compared.
  if (t.environment == place_.package_name) {
    const EnvironmentFiles::File* target = find_map(t.map);
    if (!target)
      add(line, map_column,
          "travel point to " + in_quotes(t.map) + ", which is not in the " +
              std::string(files_.where()));
    else if (target->size <= kLargestUnpacked)
      add(line, map_column,
          "travel point to " + in_quotes(t.map) + ", which has 16 bytes or less and " +
              (files_.where() == "folder" ? "is left out of the package" : "reads as empty"));
    else
      want_map(*target);
    return;
  }
  const size_t environment_column = report.column_named("environment");
  const std::string target = "travel point to " + in_quotes(t.environment);
  if (!stays_inside_folder(t.environment)) {
    add(line, environment_column,
        target + ", which leads out of env/; the travel point is left out");
    return;
  }
  OtherEnvironment& env = other(t.environment);
  if (!env.exists) {
    add(line, environment_column, target + ", which is not in env/");
    return;
  }
  if (!env.readable) {
    add(line, environment_column,
        target + ", which cannot be read as a package; the travel point is left out");
    return;
  }
  // Neither the code nor the password is ever shown.
  if (travel.code != env.password) {
    add(line, report.column_named("code"),
        "the code does not match the password of " + in_quotes(t.environment) +
            "; the travel point is left out");
    return;
  }
  // This comes after the code test, so with a wrong code the finding is about the code even if the
  // map is missing too. An entry without content counts as no map.
  const Package::Entry* map = env.package->find_nocase(t.map);
  if (!map || map->size == 0)
    add(line, map_column, target + ", which has no map " + in_quotes(t.map));
}

// Looks up each sound the index range can produce and reports the missing ones in a single
// finding. Wherever the members cannot be listed it returns true, so that a guess never leads to
// the finding that the map is silent.
bool Checker::check_family(size_t line, const LineReport& report, const RandomAmbience& r) {
  const size_t column = report.column_named("prefix");
  for (const char* name : {"prefix", "minindex", "maxindex", "suffix"}) {
    const size_t n = report.column_named(name);
    // Column 0 means that the line has no column of that name. A random column has no one value to
    // build names from.
    if (n == 0 || report.columns[n].random) return true;
  }
  // The indexes may be written in either order: 7 and 3 cover the same members as 3 and 7.
  const int64_t low = std::min(r.min_index, r.max_index), high = std::max(r.min_index, r.max_index);
  // Counted unsigned because the span of two int64_t values can overflow a signed one: -2 to 3
  // gives 6. The full 64-bit range wraps to 0 members; the loop then looks up nothing and the
  // result is true, as for any family too large to list.
  const uint64_t members = uint64_t(high) - uint64_t(low) + 1;
  if (members > uint64_t(kLargestFamily)) return true;
  std::vector<std::string> missing;
  for (uint64_t i = 0; i < members; ++i) {
    // The index is written without leading zeros: prefix "step", index 1 and suffix ".ogg" give
    // "step1.ogg".
    const std::string name = r.prefix + std::to_string(low + int64_t(i)) + r.suffix;
    if (!sound_problem(name).empty()) missing.push_back(name);
  }
  if (missing.empty()) return true;
  std::string text = "random ambience " + in_quotes(r.prefix + std::to_string(low) + r.suffix);
  if (high > low) text += " to " + in_quotes(r.prefix + std::to_string(high) + r.suffix);
  text += ": not in the " + std::string(files_.where()) + " or too short to play: ";
  // With 8 members missing, 5 are named and the text ends in "and 3 more".
  constexpr size_t kListed = 5;
  for (size_t i = 0; i < missing.size() && i < kListed; ++i)
    text += (i ? ", " : "") + in_quotes(missing[i]);
  if (missing.size() > kListed)
    text += " and " + std::to_string(missing.size() - kListed) + " more";
  add(line, column, std::move(text));
  // False only when every member is missing: of 3 members, 2 missing still leaves one to be heard.
  return missing.size() < members;
}

// Checks one file against a World of its own, so no setting or tile carries over from the file
// checked before. Everything kept per file is reset first, because the Checker uses the same
// members for every file.
void Checker::check_file(const EnvironmentFiles::File& file) {
  current_ = file.name;
  file_findings_.clear();
  uses_ = {};
  said_.clear();
  asked_ = heard_ = false;
  const bool main_map = lower_ascii(file.name) == "environment.txt";
  const std::optional<std::string> text = files_.read_text(file);
  if (!text) {
    findings_.push_back({file.name, 0, 0, Severity::Error, "cannot be read"});
    return;
  }
  // Only environment.txt can be this small here: it is queued whatever its size, while
  // check_travel and run() leave out other files of 16 bytes or less.
  if (main_map && file.size <= kLargestUnpacked)
    add(0, 0,
        files_.where() == "folder"
            ? "has 16 bytes or less: compiling leaves it out of the package, and the "
              "environment cannot be loaded"
            : "has 16 bytes or less and reads as empty");

  World world;
  world.current_package = place_.package_name;
  world.current_map_file = file.name;
  // Random forms are read at their lower bound, so every check sees one possible map.
  const DrawRandom draw = [](int64_t a, int64_t b) { return std::min(a, b); };
  const StartPosition start;
  LineReport report;
  std::vector<Coordinate> coordinates;
  // mode_seen follows the order of the lines, since it decides which lines stand before the mode.
  // max_seen is used after the last line, so there the order does not matter.
  bool mode_seen = false, password_seen = false;
  bool max_seen[4] = {false, false, false, false};
  size_t start_line = 0;
  size_t line_number = 1;  // as editors count: every line feed starts a line
  for_each_line(*text, [&](std::string_view text_line) {
    const size_t here = line_number;
    const size_t feeds = size_t(std::count(text_line.begin(), text_line.end(), '\n'));
    // A line that starts at 10 and holds 2 line feeds covers 10 to 12 as an editor counts them, so
    // the next one starts at 13. Its own findings are given at 10.
    line_number += feeds + 1;
    // One report serves all lines. It describes the current line only, so everything that reads it
    // has to run before the next line clears it.
    report.clear();
    const DefinitionLine line(text_line, draw, &report);
    const std::string key = lower_ascii(line.key());
    // Taken before the line is applied, so that note_uses can tell which boxes this line has laid.
    const size_t boxes_before = world.tiles.size();
    const std::optional<ObjectLine> object = apply_world_line(keys_, world, nullptr, line, start);
    // A belt lays its tiles as it is added, which the checker does not do.
    if (object)
      if (const auto* belt = std::get_if<BeltLine>(&*object)) world.add_tile(*belt, belt->tile);
    // Runs after the belt's tile is added, so that box gets its place too, and before the next
    // line can change the settings that a sign falls back on.
    note_uses(world, here, report, line, boxes_before, object ? &*object : nullptr);

    if (feeds > 0)
      add(here, 1,
          "a line end without CR (LF alone): the " + std::to_string(feeds) +
              (feeds == 1 ? " line after it is" : " lines after it are") +
              " read as part of this line");
    for (LineReport::Note& note : report.notes) add(here, note.column, std::move(note.text));
    // Object lines, and startz, follow the mode in force, which a map without its own mode
    // line takes over from the map before.
    if ((report.mode || key == "startz") && !mode_seen)
      add(here, 1,
          in_quotes(key) +
              " comes before any \"mode\" line: it is read in the mode of the map played "
              "before (2D at start-up)");
    if (key == "mode") {
      // A value other than 2d or 3d does not count as a mode line, so the warning about lines
      // before the mode goes on.
      const std::string mode = lower_ascii(line.raw(2));
      mode_seen = mode_seen || mode == "2d" || mode == "3d";
    } else if (key == "maxx" || key == "maxy" || key == "maxz") {
      // Turns the last letter into an axis index: for "maxy", 'y' - 'x' is 1, one past Axis::X.
      // This needs the axes X, Y and Z to be numbered in a row.
      max_seen[size_t(Axis::X) + size_t(key[3] - 'x')] = true;
    } else if (key == "startx" || key == "starty" || key == "startz") {
      // A later start line replaces an earlier one, so a start position in a wall is reported at
      // the last line that set it.
      if (!report.judged) start_line = here;
    } else if (key == "envpassword") {
      if (!main_map)
        add(here, 1, "envpassword is read only from environment.txt; here it has no effect");
      else if (password_seen)
        add(here, 1, "only the first envpassword line counts; this one has no effect");
      password_seen = true;
    }

    // One more column than TABs: 2 TABs make 3 columns. The loop starts at 2 because column 1 is
    // the keyword, and it stops at the last column that was read, is present and fits the table.
    const size_t present = line.tabs() + 1;
    for (size_t n = 2; n <= report.last_read && n <= present && n <= kMaxColumns; ++n) {
      const LineReport::Column& column = report.columns[n];
      // A random column holds only its lower bound here, so neither its sound nor its coordinate
      // can be judged from it.
      if (!column.read || column.random) continue;
      if (column.use.sound) {
        const std::string name(line.raw(n));
        if (!no_sound(name)) {
          asked_ = true;
          const std::string& problem = sound_problem(name);
          // asked_ becomes true for any sound named, heard_ only for one that is there;
          // check_silences tells "nothing found" from "nothing named" by the two. A name that
          // stands for no sound changes neither.
          heard_ = heard_ || problem.empty();
          if (!problem.empty()) {
            add(here, n, problem);
            said_.insert(name);
          }
        }
      }
      if (column.use.axis == Axis::None) continue;
      coordinates.push_back({here, n, column.use.axis, column.value});
      if (column.use.bound != Bound::Max) continue;
      // The low end of the same axis, read before it.
      for (size_t m = n - 1; m >= 2; --m) {
        const LineReport::Column& low = report.columns[m];
        if (!low.read || low.use.axis != column.use.axis || low.use.bound != Bound::Min) continue;
        if (!low.random && low.value > column.value)
          add(here, m,
              std::string(low.use.name) + " " + std::to_string(low.value) + " is above " +
                  column.use.name + " " + std::to_string(column.value) + ": the box is empty");
        break;
      }
    }
    if (!object) return;
    if (const auto* travel = std::get_if<TravelPointLine>(&*object))
      check_travel(here, report, *travel);
    else if (const auto* family = std::get_if<RandomAmbience>(&*object)) {
      asked_ = true;
      // check_family stands first in the "or" because it also adds findings; after heard_ it would
      // be skipped as soon as one sound had been found.
      heard_ = check_family(here, report, *family) || heard_;
    }
  });

  const EnvSettings& s = world.settings;
  // Indexed by axis, as max_seen and axis_names are; slot 0 stands for no axis. The values are
  // those in force after the last line.
  const int64_t largest[4] = {0, s.max_x, s.max_y, s.max_z};
  const char* const axis_names[4] = {"", "x", "y", "z"};
  bool beyond_unset[4] = {false, false, false, false};
  for (const Coordinate& c : coordinates) {
    const size_t a = size_t(c.axis);
    // Both ends belong to the map: with a largest x of 20, 0 and 20 pass while -1 and 21 are
    // reported.
    if (c.value >= 0 && c.value <= largest[a]) continue;
    // Without a max line every positive coordinate would be outside, so they are gathered into one
    // finding for the axis. A negative one is wrong whatever the maximum and keeps its own
    // finding.
    if (!max_seen[a] && c.value > 0) {
      beyond_unset[a] = true;
      continue;
    }
    add(c.line, c.column,
        std::string(axis_names[a]) + " " + std::to_string(c.value) + " is outside the map (0 to " +
            std::to_string(largest[a]) + ")");
  }
  for (size_t a = 1; a < 4; ++a)
    if (beyond_unset[a])
      add(0, 0,
          std::string("no max") + axis_names[a] + " line: the map's largest " + axis_names[a] +
              " is 0, yet objects lie beyond it");
  // A map other than environment.txt without a start line of its own does not say where the player
  // stands, so there is no position to judge.
  if (main_map || start_line > 0) {
    const Player& p = world.player;
    const std::string_view wall = world.wall_at(p.x, p.y, p.z);
    if (!wall.empty()) {
      std::string where = "(" + std::to_string(p.x) + ", " + std::to_string(p.y);
      if (world.is_3d()) where += ", " + std::to_string(p.z);
      add(start_line, start_line > 0 ? 2 : 0,
          "the start position " + where + ") is in a wall (" + in_quotes(wall) + ")");
    }
  }
  // Has to follow the last line, as it needs the finished world and the final asked_ and heard_,
  // and to precede the sort, as it adds findings.
  check_silences(world, main_map, start_line);
  std::stable_sort(file_findings_.begin(), file_findings_.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
  for (Finding& f : file_findings_) findings_.push_back(std::move(f));
}

// Records where the line's sounds come from while its report still exists; check_silences uses the
// places once the world is complete. A box or sound without a column of its own is placed at the
// keyword, column 1.
void Checker::note_uses(const World& world, size_t line, const LineReport& report,
                        const DefinitionLine& text, size_t boxes_before, const ObjectLine* object) {
  // Each box laid, at the column that names its tile.
  const std::vector<TileBox>& boxes = world.tiles.boxes();
  for (size_t i = boxes_before; i < boxes.size(); ++i) {
    size_t column = 1;
    for (const char* name : {"tile", "floor", "wall"}) {
      const size_t n = report.column_named(name);
      const std::string_view written = text.raw(n);
      // Only the part before "=" is compared: "a=b" matches a box named "a". Without "=", find
      // returns npos and the whole text is compared.
      if (n > 0 && written.substr(0, written.find('=')) == boxes[i].name) {
        column = n;
        break;
      }
    }
    // One place per new box, so box_places keeps the order of the boxes in world.tiles.
    uses_.box_places.push_back({line, column});
  }
  auto place_of = [&](const char* column) {
    const size_t n = report.column_named(column);
    return LinePlace{line, n > 0 ? n : 1};
  };
  if (!object) return;
  if (const auto* sign = std::get_if<SignLine>(object)) {
    // The loop falls back on the signsound setting in force at the sign's own line.
    if (sign->has_sound == 1 && no_sound(sign->loop_sound))
      uses_.sign_loops.push_back({world.settings.sign_sound, place_of("loopsound")});
    if (sign->press_sound.empty()) uses_.sign_presses.push_back(place_of("presssound"));
  } else if (std::holds_alternative<Hazard>(*object)) {
    uses_.hazards.push_back({line, 1});
  } else if (const auto* trigger = std::get_if<Trigger>(object)) {
    // Once set, this holds for the whole map, wherever the trigger or walk speed lies; a later
    // line does not take it back.
    uses_.jump_granted = uses_.jump_granted || trigger->action == TriggerAction::Jump ||
                         (trigger->action == TriggerAction::SetCanJump && trigger->amount == 1);
  } else if (const auto* speed = std::get_if<WalkSpeed>(object)) {
    uses_.jump_granted = uses_.jump_granted || speed->can_jump == 1;
  }
}

// Reports the sounds that the map plays without a line naming them and, for environment.txt, a
// silent start or a map with no sound to hear at all.
void Checker::check_silences(const World& world, bool main_map, size_t start_line) {
  // The lookup updates asked_ and heard_ as a named sound does, so find_silences has to run before
  // heard_ is tested below.
  const SoundLookup lookup = [this](const std::string& name) {
    asked_ = true;
    const SoundCheck& check = sound_check(name);
    heard_ = heard_ || check.problem.empty();
    return SoundState{check.problem.empty(), check.detail};
  };
  std::vector<Silence> silences = find_silences(world, uses_, lookup, said_);
  if (main_map) {
    const LinePlace start{start_line, start_line > 0 ? size_t(2) : size_t(0)};
    // A start inside a wall already has its finding from check_file, so the silence around it is
    // not reported as well.
    if (world.wall_at(world.player.x, world.player.y, world.player.z).empty())
      for (Silence& s : start_silences(world, start)) add(s.place.line, s.place.column, s.text);
    if (!heard_)
      add(0, 0,
          asked_ ? "not one sound this map plays is in the " + std::string(files_.where()) +
                       ": the player will hear nothing but speech"
                 : "this map plays no sound at all: the player will hear nothing but speech");
  }
  for (Silence& s : silences) add(s.place.line, s.place.column, std::move(s.text));
}

std::vector<Finding> Checker::run() {
  const EnvironmentFiles::File* main_map = find_map("environment.txt");
  if (!main_map) {
    // The missing main map is an error, yet the loop below still checks the other definition
    // files.
    findings_.push_back(
        {"environment.txt", 0, 0, Severity::Error, "is not in the " + std::string(files_.where())});
  } else {
    want_map(*main_map);
  }
  // environment.txt, then the maps its travel points lead to, then every other definition
  // file: the environment menu loads any map by name.
  for (;;) {
    while (!queue_.empty()) {
      // The file is taken off the queue before it is checked, because check_file may add maps to
      // queue_ and so move its contents.
      const EnvironmentFiles::File* next = queue_.front();
      queue_.erase(queue_.begin());
      check_file(*next);
    }
    // Queues one file at a time and returns to the queue, so the maps it leads to are checked
    // before the next file in the list. Each round marks a new name in done_, which is why the
    // loop ends.
    bool more = false;
    for (const auto& f : files_.files()) {
      if (!ends_with_txt(f.name) || done_.count(f.name) || f.size <= kLargestUnpacked) continue;
      want_map(f);
      more = true;
      break;
    }
    if (!more) break;
  }
  return std::move(findings_);
}

}  // namespace

std::unique_ptr<EnvironmentFiles> folder_files(const std::filesystem::path& folder,
                                               std::string& error) {
  auto files = std::make_unique<FolderFiles>(folder);
  if (!files->list(error)) return nullptr;
  return files;
}

std::unique_ptr<EnvironmentFiles> package_files(const std::filesystem::path& package,
                                                const PackageKey& key, std::string& error) {
  std::error_code ec;
  // Tested ahead of opening so that a wrong path and a file that is not a readable package give
  // different messages.
  if (!std::filesystem::is_regular_file(package, ec)) {
    error = "is not a file";
    return nullptr;
  }
  std::unique_ptr<Package> opened = Package::open(package.string(), key);
  if (!opened) {
    error = "cannot be read as a package";
    return nullptr;
  }
  return std::make_unique<PackageFiles>(std::move(opened));
}

std::vector<Finding> check_environment(const EnvironmentFiles& files, const CheckPlace& place,
                                       const KeyTable& keys) {
  return Checker(files, place, keys).run();
}

std::string compiler_line(const Finding& finding, std::string_view where) {
  std::string out(where);
  out += finding.file;
  if (finding.line > 0)
    out += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
  out += finding.severity == Severity::Error ? ": error: " : ": warning: ";
  return out + finding.text;
}

std::string spoken_line(const Finding& finding) {
  std::string out = finding.file;
  if (finding.line > 0)
    out += " line " + std::to_string(finding.line) + " column " + std::to_string(finding.column);
  return out + ": " + finding.text;
}

}  // namespace ambiora
