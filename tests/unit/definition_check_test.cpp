// The authors' checker: one small environment per kind of finding, each with the exact line the
// checker prints for it.
#include "world/definition_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "objects/object_kinds.h"
#include "package/package.h"
#include "platform/file_io.h"
#include "world/definition.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Puts CR LF between the lines and none after the last, so a caller can append "\r\n" and one more
// line to the result without making a blank line. A list that ends in an empty string gives a text
// with a closing line end, and an empty list gives an empty text.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

// The three lines every case starts with, a 2D map of 0..10 by 0..10, and after the case's own
// lines a rock floor and a zone at the start, whose sounds the folder has.
std::string map_with(const std::vector<std::string>& lines) {
  std::vector<std::string> all{"mode\t2d", "maxx\t10", "maxy\t10"};
  all.insert(all.end(), lines.begin(), lines.end());
  // A map without startx and starty begins at (0, 0), so this floor and zone keep the start
  // position from adding findings to a case about something else. They go last so that they do not
  // shift the numbers of the case's lines.
  all.insert(all.end(), {"platform\t0\t0\t0\trock", "zone\t0\t0\t0\t0\tCave"});
  return crlf(all);
}

// The same floor and zone for a 3D map.
const std::vector<std::string> kStart3d{"platform\t0\t0\t0\t0\t0\trock",
                                        "zone\t0\t0\t0\t0\t0\t0\tCave"};

// Takes the first list by value and appends to that copy, leaving the caller's list as it was. The
// 3D cases add kStart3d with it at the end, for the same reason as in map_with: the case's lines
// keep their numbers.
std::vector<std::string> with(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The sounds of a rock floor and the default sounds of the player, signs and camera.
const std::vector<std::string> kBaseSounds{"rockstep1.ogg", "rockstep2.ogg", "rockstep3.ogg",
                                           "rockstep4.ogg", "rockstep5.ogg", "rockland.ogg",
                                           "wall.ogg",      "jump.ogg",      "cameraair.ogg",
                                           "sign.ogg",      "signpress.ogg", "camerahazard.ogg"};

// Converts character by character over the string's own length, so zero bytes inside the text are
// carried over too.
std::vector<uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// An output stream does not create folders, so the parent path is made first; files can then go
// straight into a folder that was just removed.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps the line ends as the case wrote them. In text mode Windows would turn "\r\n"
  // into "\r\r\n" and change what is checked. The stream is a temporary, so the file is flushed
  // and closed before the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a temporary folder of its own, with the source environment under content/cave
// and packages under env. A case travels from check, which adds the usual sounds, to check_bare,
// which writes the files to disk and reads them back, and on to lines_of, which runs the checker
// and turns its findings into text. Tests that need a package, links or no sounds at all enter
// this path further down.
class DefinitionCheck : public ::testing::Test {
 protected:
  DefinitionCheck() {
    dir = testing_support::make_temp_folder("ambiora-check-");
    // Made here because lines_of passes this folder to the checker in every test, also in those
    // that put no package into it.
    fs::create_directories(dir / "env");
  }
  // GoogleTest destroys the fixture after each test, failed ones included, so the folder goes away
  // even when an ASSERT has left the test early.
  ~DefinitionCheck() override {
    std::error_code ec;
    ambiora::remove_tree(dir);
  }

  // The source folder content/cave with these files, a sound or two and the base sounds but
  // those left out, and what the checker says.
  std::vector<std::string> check(const Files& files, const std::set<std::string>& left_out = {}) {
    // The contents are filler, not audio; what counts here is the name and the size. At 10 bytes
    // tiny.ogg is below the 16-byte limit that the checker reports, while the 100 bytes of the
    // others are well above it.
    Files all{{"wind.ogg", std::string(100, 'w')},
              {"bird1.ogg", std::string(100, 'b')},
              {"tiny.ogg", "0123456789"}};
    // left_out withholds base sounds and nothing else: naming wind.ogg there would have no effect.
    for (const std::string& name : kBaseSounds)
      if (!left_out.count(name)) all[name] = std::string(100, 's');
    // The case's files go in last, so a file of the same name replaces the default one, and a
    // sound that was left out comes back if the case supplies it.
    for (const auto& [name, text] : files) all[name] = text;
    return check_bare(all);
  }

  // The folder with these files alone.
  std::vector<std::string> check_bare(const Files& files) {
    const fs::path folder = dir / "content" / "cave";
    // One test runs many cases in the same fixture, so the folder is emptied first. A level2.txt
    // left over from one case would otherwise be checked in the next, since definition files are
    // read even when no travel point leads to them.
    ambiora::remove_tree(folder);
    for (const auto& [name, text] : files) write_file(folder / name, text);
    std::string error;
    const auto source = folder_files(folder, error);
    // EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a vector. The check below then leaves before the empty result is
    // dereferenced.
    EXPECT_TRUE(source) << error;
    if (!source) return {};
    return lines_of(*source);
  }

  // Shared by folders and packages, so both are judged with the same settings: the environment is
  // known as cave.env, and other packages are looked up in env. The findings keep the order in
  // which the checker returns them, and the expected lists have to follow that order.
  std::vector<std::string> lines_of(const EnvironmentFiles& source) {
    std::vector<std::string> out;
    for (const Finding& f : check_environment(source, {"cave.env", dir / "env"}, definition_keys()))
      out.push_back(compiler_line(f));
    return out;
  }

  // env/other.env: another environment with a password and a second map.
  void other_environment() {
    // The package holds environment.txt and no other map, so a travel point to attic.txt in
    // other.env has no target. Its password is the code that a travel point into it must carry.
    PackageWriter writer(PackageKey::defaults());
    // An ASSERT that fails in this helper ends the helper and marks the test as failed, but the
    // calling test goes on to its next statement.
    ASSERT_TRUE(writer.create((dir / "env" / "other.env").string()));
    const std::string main = crlf({"envpassword\topensesame", "mode\t2d", "maxx\t5", "maxy\t5"});
    ASSERT_TRUE(writer.add("environment.txt", bytes_of(main)));
    // The writer is closed before the package is used, so the checker finds a finished file.
    ASSERT_TRUE(writer.close());
  }

  // Root of everything a test writes: set in the constructor, removed in the destructor, and used
  // directly by tests that build their own folders or packages.
  fs::path dir;
};

// Positions read file:line:column, where a column is a tab-separated field counted from 1, not a
// character. For a field that is absent the position is where it would stand: "platform 1 5 0" has
// four columns, so the missing tile is reported at 4:5. For surplus fields it is the first one too
// many: the walkspeed line has eight columns where six are read, and is reported at 4:7.
TEST_F(DefinitionCheck, EachKindOfFindingGivesItsLine) {
  // Once is enough for the whole table, because check clears content/cave and leaves env alone.
  // The two envtravelpoint cases that name other.env depend on it.
  other_environment();
  // Some cases count on a layout with optional columns. A door line is complete with 11 columns or
  // with 16; the one with 12 has begun the optional group, so its first missing column is 13. A
  // lone LF does not end a line: "maxx 5", LF, "maxy 5" splits at its two tabs into three columns,
  // the middle one holding the LF, and so gives three findings.
  struct Case {
    // Printed when the comparison fails, as the table has no other way to tell which case it was.
    const char* what;
    Files files;
    // The complete output in order, not a selection. A map that should have one finding therefore
    // also proves that its other lines give none.
    std::vector<std::string> expected;
  } cases[] = {
      {"unknown keyword, with the nearest known one",
       {{"environment.txt", map_with({"dor\t1", "hello\t1"})}},
       {"environment.txt:4:1: warning: unknown keyword \"dor\" (did you mean \"door\"?)",
        "environment.txt:5:1: warning: unknown keyword \"hello\""}},
      {"a swap, a change, an extra letter and two missing are near; three edits are not",
       {{"environment.txt",
         map_with({"odor\t1", "zome\t1", "timerr\t1", "dorway\t1", "pltfrm\t1"})}},
       {"environment.txt:4:1: warning: unknown keyword \"odor\" (did you mean \"door\"?)",
        "environment.txt:5:1: warning: unknown keyword \"zome\" (did you mean \"zone\"?)",
        "environment.txt:6:1: warning: unknown keyword \"timerr\" (did you mean \"timer\"?)",
        "environment.txt:7:1: warning: unknown keyword \"dorway\"",
        "environment.txt:8:1: warning: unknown keyword \"pltfrm\" (did you mean \"platform\"?)"}},
      {"loadsound not in lower case",
       {{"environment.txt", map_with({"LoadSound\twind.ogg"})}},
       {"environment.txt:4:1: warning: \"LoadSound\" counts only in lower case (\"loadsound\"); "
        "the line is ignored"}},
      {"a line ignored in this map's mode, and one read in the mode of the map before",
       {{"environment.txt", map_with({"startz\t3"})},
        {"level2.txt", crlf({"startz\t3", "mode\t3d", "maxx\t10", "maxy\t10", "maxz\t4"})}},
       {"environment.txt:4:1: warning: startz is ignored in a 2D map",
        "level2.txt:1:1: warning: startz is ignored in a 2D map",
        "level2.txt:1:1: warning: \"startz\" comes before any \"mode\" line: it is read in the "
        "mode of the map played before (2D at start-up)"}},
      {"an object line before any mode line",
       {{"environment.txt", crlf({"platform\t0\t5\t0\trock", "mode\t2d", "maxx\t10", "maxy\t10",
                                  "zone\t0\t0\t0\t0\tCave"})}},
       {"environment.txt:1:1: warning: \"platform\" comes before any \"mode\" line: it is read "
        "in the mode of the map played before (2D at start-up)"}},
      {"a mode that is none",
       {{"environment.txt", map_with({"mode\t4d"})}},
       {"environment.txt:4:2: warning: \"4d\" is not a mode (2d or 3d); the mode stays 2d"}},
      {"too few columns",
       {{"environment.txt", map_with({"platform\t1\t5\t0"})}},
       {"environment.txt:4:5: warning: too few columns for \"platform\" (2D): 4, read as "
        "platform x1 x2 y tile; missing: tile (read as \"\")"}},
      {"too many columns, naming the layout used",
       {{"environment.txt", map_with({"walkspeed\t1\t2\t0\t0\t300\t1\t7"})}},
       {"environment.txt:4:7: warning: too many columns for \"walkspeed\" (2D, without "
        "canjump): 8, read as walkspeed x1 x2 y1 y2 walktime; columns 7 to 8 are ignored"}},
      {"the optional columns of a door may be left off, not half of them",
       {{"environment.txt", map_with({"door\t1\t0\t2\t0\twind.ogg\tnone\tnone\tnone\t100\t0",
                                      "door\t1\t0\t2\t0\twind.ogg\tnone\tnone\tnone\t100\t0\t1"})}},
       {"environment.txt:5:13: warning: too few columns for \"door\" (2D): 12, read as door x1 "
        "y1 x2 y2 doorsound opensound arrivesound travelsound steptime autoopen locked keyitem "
        "lockedsound unlocksound unlockdelay; missing: keyitem (read as \"\"), lockedsound (read "
        "as \"\"), unlocksound (read as \"\"), unlockdelay (read as 0)"}},
      {"text in a number column, in a map a travel point leads to",
       {{"environment.txt", map_with({"travelpoint\t1\t1\tcellar.txt\t2\t0\t0\t0\tDown"})},
        {"cellar.txt", map_with({"sign\t2\ttwelve\tA jar"})}},
       {"cellar.txt:4:3: warning: \"twelve\" is not a number; read as 0"}},
      {"a number with more after it, and one beyond 64 bits",
       {{"environment.txt", map_with({"walktime\t3.5", "runtime\t99999999999999999999"})}},
       {"environment.txt:4:2: warning: \"3.5\" is not a number; read as 3",
        "environment.txt:5:2: warning: \"99999999999999999999\" is beyond the 64-bit range; "
        "read as 9223372036854775807"}},
      {"a malformed random form",
       {{"environment.txt", map_with({"walktime\trandom(100;300)", "runtime\trandom(5)"})}},
       {"environment.txt:4:2: warning: \"random(100;300)\" is not of the form random(a,b); it "
        "draws from 0 to 100",
        "environment.txt:5:2: warning: \"random(5)\" is not of the form random(a,b); it draws "
        "from 0 to 5"}},
      {"clamped numbers",
       {{"environment.txt", map_with({"panstep\t500", "amb\t1\t2\t1\t2\twind.ogg\t5"})}},
       {"environment.txt:4:2: warning: panstep 500 is clamped to 134 (1 to 134)",
        "environment.txt:5:7: warning: pitch 5 is raised to 10"}},
      {"sounds missing, in another letter case, too short to pack",
       {{"environment.txt", map_with({"jumpsound\tsteps.ogg", "fallsound\tWind.ogg",
                                      "signsound\ttiny.ogg", "airsound\tnone"})}},
       {"environment.txt:4:2: warning: sound \"steps.ogg\" is not in the folder",
        "environment.txt:5:2: warning: sound \"Wind.ogg\" is not in the folder; only "
        "\"wind.ogg\" is, and sounds are looked up with their exact letter case",
        "environment.txt:6:2: warning: sound \"tiny.ogg\" has 16 bytes or less: compiling "
        "leaves it out of the package"}},
      {"a random ambience family with members missing",
       {{"environment.txt", map_with({"ramb\t1\t2\t1\t2\t100\t200\tbird\t1\t2\t.ogg"})}},
       {"environment.txt:4:8: warning: random ambience \"bird1.ogg\" to \"bird2.ogg\": not in "
        "the folder or too short to play: \"bird2.ogg\""}},
      {"objects outside the map, a box with its low end above its high end",
       {{"environment.txt", map_with({"sign\t20\t1\tHello", "block\t5\t2\t0\t0\tstone"})}},
       {"environment.txt:4:2: warning: x 20 is outside the map (0 to 10)",
        "environment.txt:5:2: warning: x1 5 is above x2 2: the box is empty"}},
      {"outside in height, in 3D",
       {{"environment.txt",
         crlf(with({"mode\t3d", "maxx\t10", "maxy\t10", "maxz\t4", "sign\t1\t1\t9\tHi"},
                   kStart3d))}},
       {"environment.txt:5:4: warning: z 9 is outside the map (0 to 4)"}},
      {"a start position in a wall",
       {{"environment.txt", map_with({"block\t0\t10\t0\t0\twall", "startx\t3"})}},
       {"environment.txt:5:2: warning: the start position (3, 0) is in a wall (\"wall\")"}},
      {"travel points to a map or package that is not there",
       {{"environment.txt",
         map_with({"travelpoint\t1\t1\tnowhere.txt\t0\t0\t0\t0\tGo",
                   "envtravelpoint\t1\t1\tenvironment.txt\tghost.env\t0\t0\t0\t0\tGo\tx"})}},
       {"environment.txt:4:4: warning: travel point to \"nowhere.txt\", which is not in the "
        "folder",
        "environment.txt:5:5: warning: travel point to \"ghost.env\", which is not in env/"}},
      {"a travel point whose code does not match, and one to a map the target lacks",
       {{"environment.txt",
         map_with({"envtravelpoint\t1\t1\tenvironment.txt\tother.env\t0\t0\t0\t0\tGo\twrong",
                   "envtravelpoint\t2\t1\tattic.txt\tother.env\t0\t0\t0\t0\tGo\topensesame"})}},
       {"environment.txt:4:11: warning: the code does not match the password of \"other.env\"; "
        "the travel point is left out",
        "environment.txt:5:4: warning: travel point to \"other.env\", which has no map "
        "\"attic.txt\""}},
      {"a line end without CR",
       {{"environment.txt", map_with({"maxx\t5\nmaxy\t5"})}},
       {"environment.txt:4:1: warning: a line end without CR (LF alone): the 1 line after it is "
        "read as part of this line",
        "environment.txt:4:2: warning: \"5\", a line break, \"maxy\" is not a number; read as 5",
        "environment.txt:4:3: warning: too many columns for \"maxx\": 3, read as maxx value; "
        "column 3 is ignored"}},
      {"a password outside environment.txt, and a second one",
       {{"environment.txt", map_with({"envpassword\tone", "envpassword\ttwo",
                                      "travelpoint\t1\t1\tcellar.txt\t2\t0\t0\t0\tDown"})},
        {"cellar.txt", map_with({"envpassword\tthree"})}},
       {"environment.txt:5:1: warning: only the first envpassword line counts; this one has no "
        "effect",
        "cellar.txt:4:1: warning: envpassword is read only from environment.txt; here it has no "
        "effect"}},
      {"a trigger condition that never answers",
       {{"environment.txt", map_with({"trigger\t1\t2\t0\t0\t7\t1\t5\t1"})}},
       {"environment.txt:4:6: warning: condition 7 is not one of 0 to 4; the trigger never "
        "fires"}},
      {"a byte-order mark",
       {{"environment.txt", "\xEF\xBB\xBF" + map_with({"mode\t2d"})}},
       {"environment.txt:1:1: warning: a byte-order mark stands before \"mode\"; the line is "
        "ignored"}},
      {"objects on an axis without its max line",
       {{"environment.txt", crlf({"mode\t2d", "maxy\t5", "sign\t5\t0\tHi",
                                  "platform\t0\t0\t0\trock", "zone\t0\t0\t0\t0\tCave"})}},
       {"environment.txt: warning: no maxx line: the map's largest x is 0, yet objects lie "
        "beyond it"}},
      {"every other definition file, as the environment menu may load it",
       {{"environment.txt", map_with({})}, {"notes.txt", "these are my notes"}},
       {"notes.txt:1:1: warning: unknown keyword \"these are my notes\""}},
      {"each map starts afresh: a map after a 3D one has no mode of its own",
       {{"environment.txt", crlf(with({"mode\t3d", "maxx\t10", "maxy\t10", "maxz\t4",
                                       "travelpoint\t1\t1\t0\tlevel2.txt\t2\t0\t0\t0\tOn"},
                                      kStart3d))},
        {"level2.txt", crlf({"maxx\t10", "maxy\t10", "platform\t1\t5\t0\trock"})}},
       {"level2.txt:3:1: warning: \"platform\" comes before any \"mode\" line: it is read in "
        "the mode of the map played before (2D at start-up)"}},
  };
  for (const Case& c : cases) {
    // Kept in a variable because the lines are examined twice, first against the expected list and
    // then for secrets.
    const std::vector<std::string> found = check(c.files);
    EXPECT_EQ(found, c.expected) << c.what;
    // Goes through the lines actually produced, so a password in an unexpected finding is caught
    // too. Of the cases here, the one that could show a code most easily is the mismatch, where
    // "wrong" is compared with the password of other.env.
    for (const std::string& line : found) {
      // Passwords and codes are never shown.
      EXPECT_EQ(line.find("opensesame"), std::string::npos) << line;
      // In the map the code follows a tab, so the search includes it: this looks for a piece of
      // the raw line and does not trip over the ordinary word in a message.
      EXPECT_EQ(line.find("\twrong"), std::string::npos) << line;
    }
  }
}

// The counterpart of the table above: correct lines must stay silent. Several keywords appear
// twice to cover both of their layouts, such as item with five and with six columns after its
// name, walkspeed with and without the last column, and trigger with conditions 0 and 1. The room
// lays stone, so the stone steps and landing are supplied beside the base sounds; its wall uses
// wall.ogg from the base set. The empty last string ends the file with CR LF, which must not count
// as a bad line.
TEST_F(DefinitionCheck, ACleanEnvironmentGivesNothing) {
  // The envtravelpoint line goes to environment.txt in other.env with the matching code. Without
  // this package it would be reported as a travel point to something that is not in env.
  other_environment();
  // Every kind of line, well written, in both modes, across maps and environments.
  const Files files{
      {"environment.txt",
       crlf({"loadsound\twind.ogg",
             "envpassword\tsecret",
             "mode\t2d",
             "maxx\t20",
             "maxy\t10",
             "startx\t2",
             "starty\t0",
             "walktime\trandom(200,300)",
             "coords\t1\t1",
             "room\t1\t10\t0\t6\tstone\twall\tHall",
             "door\t1\t0\t3\t0\twind.ogg\tnone\tnone\tnone\t150\t0",
             "trigger\t2\t3\t0\t0\t0\t0\twind.ogg\t0\t-1",
             "trigger\t2\t3\t0\t0\t1\t2\t5\t1",
             "item\t4\t0\tkey\twind.ogg\twind.ogg",
             "item\t5\t0\tkey\ta key\twind.ogg\twind.ogg",
             "walkspeed\t1\t2\t0\t0\t300",
             "walkspeed\t1\t2\t0\t0\t300\t1",
             "hazard\t8\t8\t0\t0",
             "hazard\t8\t8\t0\t0\twind.ogg",
             "amb\t1\t2\t0\t2\twind.ogg\t100\t-5",
             "ramb\t1\t2\t1\t2\t100\t200\tbird\t1\t1\t.ogg",
             "tilespeed\tstone\t300",
             "travelpoint\t6\t0\tlevel2.txt\t1\t1\t1\t0\tUp",
             "envtravelpoint\t7\t0\tenvironment.txt\tother.env\t1\t1\t0\t0\tAway\topensesame",
             "travelpoint\t9\t0\t..\t0\t0\t0\t0\tHome",
             ""})},
      {"level2.txt", crlf({"mode\t3d", "maxx\t5", "maxy\t5", "maxz\t5", "startz\t1",
                           "platform\t0\t5\t0\t5\t0\trock", "sign\t1\t1\t1\tHello",
                           "pannable\t2\t2\t1\twind.ogg\t100"})},
      {"stonestep1.ogg", std::string(100, 's')},
      {"stonestep2.ogg", std::string(100, 's')},
      {"stonestep3.ogg", std::string(100, 's')},
      {"stonestep4.ogg", std::string(100, 's')},
      {"stonestep5.ogg", std::string(100, 's')},
      {"stoneland.ogg", std::string(100, 's')},
  };
  // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
  // findings that should not be there.
  EXPECT_EQ(check(files), std::vector<std::string>{});
}

// Nothing is written to content/cave here, so the findings can come from the package alone. The
// map has its jumpsound line at 4 and its sign line at 5, and the wording changes with the source:
// "in the package" where a folder check says "in the folder".
TEST_F(DefinitionCheck, APackageIsCheckedAsItsFolderIs) {
  other_environment();
  // The same findings from the package as from its folder, file names and all.
  const std::string main = map_with({"jumpsound\tWind.ogg", "sign\t2\ttwelve\tHi"});
  PackageWriter writer(PackageKey::defaults());
  // Written to env under the name cave.env, the same name that lines_of gives to the checker.
  ASSERT_TRUE(writer.create((dir / "env" / "cave.env").string()));
  ASSERT_TRUE(writer.add("environment.txt", bytes_of(main)));
  ASSERT_TRUE(writer.add("wind.ogg", bytes_of(std::string(100, 'w'))));
  // Without these the floor, the sign and the camera would add their own findings about silence to
  // the two that are expected.
  for (const std::string& name : kBaseSounds)
    ASSERT_TRUE(writer.add(name, bytes_of(std::string(100, 's'))));
  ASSERT_TRUE(writer.close());
  std::string error;
  // The key has to be the one the writer was given above, or the entries would not decipher to
  // what was written.
  const auto package = package_files(dir / "env" / "cave.env", PackageKey::defaults(), error);
  ASSERT_TRUE(package) << error;
  EXPECT_EQ(lines_of(*package),
            (std::vector<std::string>{
                "environment.txt:4:2: warning: sound \"Wind.ogg\" is not in the package; only "
                "\"wind.ogg\" is, and sounds are looked up with their exact letter case",
                "environment.txt:5:3: warning: \"twelve\" is not a number; read as 0"}));
}

// Builds its folder by hand, because check and check_bare write plain files and clear the folder
// first, which would remove the links.
TEST_F(DefinitionCheck, LinksAreLeftOutAsTheCompilerLeavesThemOut) {
  // A sound and a map linked from outside the folder: neither is packed, so the sound is missing
  // and the linked map's lines are never read.
  write_file(dir / "private" / "steps.ogg", std::string(100, 's'));
  write_file(dir / "private" / "notes.txt", map_with({"dor\t1\t2"}));
  const fs::path folder = dir / "content" / "cave";
  fs::create_directories(folder);
  // Some systems do not let the process create symbolic links. The helper returns the reason, or
  // an empty string when links work, and the test is then skipped with that reason instead of
  // failing.
  if (const std::string why = testing_support::symlinks_unavailable(folder); !why.empty())
    GTEST_SKIP() << why;
  // The link carries the very name the jumpsound line asks for, so a reader that followed links
  // would find the sound and report nothing.
  testing_support::make_symlink(dir / "private" / "steps.ogg", folder / "steps.ogg");
  testing_support::make_symlink(dir / "private" / "notes.txt", folder / "notes.txt");
  for (const std::string& name : kBaseSounds) write_file(folder / name, std::string(100, 's'));
  std::string error;
  write_file(folder / "environment.txt", map_with({"jumpsound\tsteps.ogg"}));
  const auto source = folder_files(folder, error);
  ASSERT_TRUE(source) << error;
  // One finding proves both halves: steps.ogg counts as missing although the link resolves to 100
  // bytes, and notes.txt adds nothing. The missing jump sound is not reported a second time for
  // the rock floor, as the jumpsound line has already named it.
  EXPECT_EQ(lines_of(*source),
            std::vector<std::string>{
                "environment.txt:4:2: warning: sound \"steps.ogg\" is not in the folder"});
}

TEST_F(DefinitionCheck, WhatCannotBeReadIsAnError) {
  // A folder without environment.txt.
  EXPECT_EQ(check({{"level2.txt", map_with({})}}),
            std::vector<std::string>{"environment.txt: error: is not in the folder"});

  // A package whose definition entry is damaged: stored packed, but no BriefLZ stream.
  std::string bytes = "2zlp";
  const std::string name = "environment.txt";
  // Appends the n lowest bytes of v, low byte first, whatever the byte order of the machine.
  // le(100, 8) adds 0x64 and seven zero bytes; le(15, 2), for the 15 characters of the name, adds
  // 0x0F and 0x00. The calls below must keep their order, since that order is the layout of the
  // file.
  auto le = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes += char(v >> (8 * i));
  };
  le(100, 8);
  // Equals the number of bytes put after the name below, so the entry ends exactly where the file
  // does and the damage lies in its content, not in its size.
  le(50, 8);
  le(name.size(), 2);
  // The count form of the constructor is needed here, because a literal made of zero bytes would
  // be taken as an empty string.
  bytes += name + std::string(50, '\0');
  write_file(dir / "env" / "broken.env", bytes);
  std::string error;
  const auto package = package_files(dir / "env" / "broken.env", PackageKey::defaults(), error);
  // Opening has to succeed: the damaged data is noticed only when the checker asks for the entry,
  // and shows up as a finding in the next step.
  ASSERT_TRUE(package) << error;
  EXPECT_EQ(lines_of(*package), std::vector<std::string>{"environment.txt: error: cannot be read"});

  // Neither path exists, so both calls must return an empty result. The contents of error are not
  // compared, only that no source comes back.
  EXPECT_FALSE(package_files(dir / "env" / "none.env", PackageKey::defaults(), error));
  EXPECT_FALSE(folder_files(dir / "nowhere", error));
}

// Uses check_bare throughout, as check would add the base sounds and hide the silence. The first
// map asks for sounds and has none; the last one asks for none at all, and the two get different
// summary lines.
TEST_F(DefinitionCheck, ASilentWorldSaysWhatThePlayerWillNotHear) {
  // A floor and a sign, and not one sound file: the checker says what is silent, once per sound.
  const std::string silent =
      crlf({"mode\t2d", "maxx\t20", "maxy\t10", "platform\t0\t10\t0\tsand", "sign\t3\t0\thello"});
  // Findings about the map as a whole carry no line number. The others point to the line that
  // needs the sound: 4:5 is the tile column of the platform, 5:1 the sign itself. No sound for
  // walls is reported, since the map has no wall.
  EXPECT_EQ(
      check_bare({{"environment.txt", silent}}),
      (std::vector<std::string>{
          "environment.txt: warning: there is no zone at the start position (0, 0): B says \"No "
          "location\" there; name the place with a zone line",
          "environment.txt: warning: not one sound this map plays is in the folder: the player "
          "will hear nothing but speech",
          "environment.txt: warning: the camera (G and the arrows) will hear nothing over open "
          "air: no cameraair.ogg (the air sound)",
          "environment.txt:4:5: warning: the player will hear nothing when walking on sand: no "
          "sandstep1.ogg to sandstep5.ogg",
          "environment.txt:4:5: warning: the player will hear nothing when landing on sand: no "
          "sandland.ogg",
          "environment.txt:4:5: warning: the player will hear nothing when jumping from sand: no "
          "sandjump.ogg, nor jump.ogg (the jump sound)",
          "environment.txt:5:1: warning: the sign will make no sound: no sign.ogg (the sign sound)",
          "environment.txt:5:1: warning: pressing Enter on the sign plays nothing before its "
          "text: no signpress.ogg (the sign press sound)"}));

  // With a zone and the sounds it plays, it is clean.
  Files heard{{"environment.txt", silent + "\r\nzone\t0\t10\t0\t10\tBeach"}};
  // One file for each thing the first map was told it lacked: five steps, the landing, the jump,
  // the air, the sign and its press sound. The list has sandjump.ogg but no jump.ogg, because
  // either of them is enough for jumping from sand.
  for (const char* name :
       {"sandstep1.ogg", "sandstep2.ogg", "sandstep3.ogg", "sandstep4.ogg", "sandstep5.ogg",
        "sandland.ogg", "sandjump.ogg", "cameraair.ogg", "sign.ogg", "signpress.ogg"})
    heard[name] = std::string(100, 's');
  // The folder was cleared and refilled by this call, so the clean result rests on these ten
  // sounds and the added zone line, not on files from the call before.
  EXPECT_EQ(check_bare(heard), std::vector<std::string>{});

  // The wizard's template alone, with the camera off: nothing to stand on, nothing to hear.
  EXPECT_EQ(
      check_bare({{"environment.txt", crlf({"mode\t2d", "maxx\t20", "maxy\t10", "camera\t0"})}}),
      (std::vector<std::string>{
          "environment.txt: warning: there is no floor under the start position (0, 0), where a "
          "map without startx and starty lines begins: the player is in the air and hears no "
          "steps; lay a floor there with a platform, block or room line",
          "environment.txt: warning: there is no zone at the start position (0, 0): B says \"No "
          "location\" there; name the place with a zone line",
          "environment.txt: warning: this map plays no sound at all: the player will hear nothing "
          "but speech"}));
}

// Covers sounds that no line names outright: those derived from a tile, such as sandstep1.ogg from
// sand, and the default ones. The cases show when a sound is needed at all, which line is blamed,
// and how several lines that need the same sound are gathered into one finding.
TEST_F(DefinitionCheck, TheSoundsNamedAfterTilesAndTheDefaultSounds) {
  // Three of the five steps and the landing, so the finding must name exactly the absent ones, 2
  // and 5.
  const std::string sand_steps_but_two = "sandstep1.ogg sandstep3.ogg sandstep4.ogg sandland.ogg";
  // Turns a list of names into 100-byte files. The names must be separated by single spaces, as a
  // second space would produce an entry with an empty name.
  auto sounds = [](std::string names) {
    Files files;
    for (size_t from = 0; from < names.size();) {
      // After the last name find returns npos, which min cuts down to the length of the text. For
      // "a.ogg b.ogg" the first round takes 0 to 5, the second starts at 6 and ends at 11, and
      // from becomes 12, which stops the loop.
      const size_t end = std::min(names.find(' ', from), names.size());
      files[names.substr(from, end - from)] = std::string(100, 's');
      from = end + 1;
    }
    return files;
  };
  // Works on its own copy of the files and sets the map in it, so a case can be written as one
  // expression: sounds first, then the map that uses them.
  auto plus = [](Files files, const std::string& map) {
    files["environment.txt"] = map;
    return files;
  };
  // The height cases work with the distance between platforms. Stone at height 8 beside wood at
  // height 2 is a drop of 6, more than the hardlandtiles setting of 5, so a hard landing on wood
  // is reported along with the fall sound. The ledge at 3 over a wood floor at 0 is too low for
  // either, and its list is empty.
  struct Case {
    const char* what;
    Files files;
    // Base sounds to withhold for this case. An empty set means they are all present, so the
    // findings then concern the tiles and sounds the case itself brings in.
    std::set<std::string> left_out;
    std::vector<std::string> expected;
  } cases[] = {
      {"some of the five footsteps",
       plus(sounds(sand_steps_but_two), map_with({"platform\t2\t5\t0\tsand"})),
       {},
       {"environment.txt:4:5: warning: some steps on sand will be silent: no sandstep2.ogg or "
        "sandstep5.ogg"}},
      {"one finding per sound, with every line that lays the tile",
       {{"environment.txt", map_with({"platform\t2\t3\t0\tsand", "block\t5\t6\t0\t0\tsand"})}},
       {},
       {"environment.txt:4:5: warning: the player will hear nothing when walking on sand: no "
        "sandstep1.ogg to sandstep5.ogg; lines 4 and 5 need it",
        "environment.txt:4:5: warning: the player will hear nothing when landing on sand: no "
        "sandland.ogg; lines 4 and 5 need it"}},
      {"walls follow the wallsound setting and sound by their own name",
       {{"environment.txt", map_with({"wallsound\tcliff", "block\t9\t9\t0\t5\tredcliff",
                                      "room\t2\t6\t0\t6\trock\t"
                                      "greycliff\tHall"})}},
       {},
       {"environment.txt:5:6: warning: the player will hear nothing when bumping into redcliff: "
        "no redcliff.ogg",
        "environment.txt:6:7: warning: the player will hear nothing when bumping into greycliff: "
        "no greycliff.ogg"}},
      {"tile sounds take the extension setting; the jump sound keeps its own name",
       {{"environment.txt", crlf({"mode\t2d", "maxx\t10", "maxy\t10", "extension\t.wav",
                                  "platform\t0\t3\t0\tsand", "zone\t0\t0\t0\t0\tCave"})}},
       {},
       {"environment.txt:5:5: warning: the player will hear nothing when walking on sand: no "
        "sandstep1.wav to sandstep5.wav",
        "environment.txt:5:5: warning: the player will hear nothing when landing on sand: no "
        "sandland.wav"}},
      {"a belt lays its tile",
       {{"environment.txt", map_with({"belt\t2\t4\t0\t0\t300\t2\twater"})}},
       {},
       {"environment.txt:4:8: warning: the player will hear nothing when walking on water: no "
        "waterstep1.ogg to waterstep5.ogg",
        "environment.txt:4:8: warning: the player will hear nothing when landing on water: no "
        "waterland.ogg"}},
      {"a drop out of the ground search's reach, and one long enough to land hard",
       plus(sounds("stonestep1.ogg stonestep2.ogg stonestep3.ogg stonestep4.ogg stonestep5.ogg "
                   "stoneland.ogg woodstep1.ogg woodstep2.ogg woodstep3.ogg woodstep4.ogg "
                   "woodstep5.ogg woodland.ogg"),
            map_with({"platform\t4\t6\t8\tstone", "platform\t7\t9\t2\twood", "hardlandtiles\t5"})),
       {},
       {"environment.txt:4:5: warning: the player will hear nothing when falling from a height: "
        "no fall.ogg (the fall sound); lines 4 and 5 need it",
        "environment.txt:5:5: warning: the player will hear nothing when landing hard on wood: no "
        "woodhardland.ogg"}},
      {"a low ledge over a floor: no fall sound, no hard landing",
       plus(sounds("woodstep1.ogg woodstep2.ogg woodstep3.ogg woodstep4.ogg woodstep5.ogg "
                   "woodland.ogg"),
            map_with({"platform\t0\t10\t0\twood", "platform\t3\t5\t3\twood"})),
       {},
       {}},
      {"the jump sound stands in for a tile's own",
       plus(sounds("sandstep1.ogg sandstep2.ogg sandstep3.ogg sandstep4.ogg sandstep5.ogg "
                   "sandland.ogg sandjump.ogg"),
            map_with({"platform\t2\t3\t0\tsand"})),
       {"jump.ogg"},
       {"environment.txt:5:5: warning: the player will hear nothing when jumping from rock: no "
        "rockjump.ogg, nor jump.ogg (the jump sound)"}},
      {"no jumping, no jump sound, nor landing on a flat map",
       {{"environment.txt", map_with({"canjump\t0"})}},
       {"jump.ogg", "rockland.ogg"},
       {}},
      {"a speed zone that grants the jump",
       {{"environment.txt", map_with({"canjump\t0", "walkspeed\t0\t0\t0\t0\t200\t1"})}},
       {"jump.ogg"},
       {"environment.txt:6:5: warning: the player will hear nothing when jumping from rock: no "
        "rockjump.ogg, nor jump.ogg (the jump sound)"}},
      {"signs use the sign sound in force at their own line, and the last press sound",
       {{"environment.txt",
         map_with({"sign\t1\t0\tOne", "signsound\tnone", "signcustom\t2\t0\t1\t\tTwo\t",
                   "sign\t3\t0\tThree", "signcustom\t4\t0\t0\tnone\tFour\t"})}},
       {"sign.ogg", "signpress.ogg"},
       {"environment.txt:4:1: warning: the sign will make no sound: no sign.ogg (the sign sound)",
        "environment.txt:4:1: warning: pressing Enter on the signs plays nothing before their "
        "text: no signpress.ogg (the sign press sound); lines 4, 6 and 7 need it"}},
      {"the camera over air and over hazards; with the camera off, neither",
       {{"environment.txt", map_with({"hazard\t5\t5\t0\t0", "hazard\t6\t6\t0\t0"})},
        {"level2.txt", map_with({"hazard\t5\t5\t0\t0", "camera\t0"})}},
       {"camerahazard.ogg", "cameraair.ogg"},
       {"environment.txt: warning: the camera (G and the arrows) will hear nothing over open "
        "air: no cameraair.ogg (the air sound)",
        "environment.txt:4:1: warning: the camera will hear nothing over the hazards: no "
        "camerahazard.ogg (the camera's hazard sound); lines 4 and 5 need it"}},
      {"a sound in another letter case",
       {{"environment.txt", map_with({})}, {"Rockland.ogg", std::string(100, 's')}},
       {"rockland.ogg"},
       {"environment.txt:4:5: warning: the player will hear nothing when landing on rock: no "
        "rockland.ogg; only \"Rockland.ogg\" is, and sounds are looked up with their exact "
        "letter case"}},
      {"a sound already reported where a line names it is not reported again",
       {{"environment.txt", map_with({"jumpsound\tboing.ogg", "amb\t1\t2\t0\t0\trockland.ogg"})}},
       {"rockland.ogg"},
       {"environment.txt:4:2: warning: sound \"boing.ogg\" is not in the folder",
        "environment.txt:5:6: warning: sound \"rockland.ogg\" is not in the folder"}},
      {"each map on its own: what one map reported, the next reports again",
       {{"environment.txt",
         map_with({"sign\t1\t0\tOne", "travelpoint\t1\t1\tlevel2.txt\t0\t0\t0\t0\tOn"})},
        {"level2.txt", map_with({"signsound\tnone", "sign\t1\t0\tTwo"})}},
       {"sign.ogg", "signpress.ogg"},
       {"environment.txt:4:1: warning: the sign will make no sound: no sign.ogg (the sign sound)",
        "environment.txt:4:1: warning: pressing Enter on the sign plays nothing before its text: "
        "no signpress.ogg (the sign press sound)",
        "level2.txt:5:1: warning: pressing Enter on the sign plays nothing before its text: no "
        "signpress.ogg (the sign press sound)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.files, c.left_out), c.expected) << c.what;
}

// Looks at the start position by itself: one start hangs above a floor, the other stands on a
// floor outside the zone.
TEST_F(DefinitionCheck, AStartWithNothingUnderIt) {
  struct Case {
    const char* what;
    // Whole maps, not built with map_with, because the zone it adds covers only (0, 0): a start at
    // (0, 3) would then also be reported as having no zone. In the first case the floor is at
    // height 0 and starty is 3, which gives the "3 tiles above rock". In the second, startx is 1
    // and the other two coordinates stay 0, so the position is shown as (1, 0, 0); the extra
    // platform at x 1 puts a floor there, but the map has no zone line.
    std::vector<std::string> lines;
    std::vector<std::string> expected;
  } cases[] = {
      {"above a floor: the player falls at once",
       {"mode\t2d", "maxx\t10", "maxy\t10", "starty\t3", "platform\t0\t5\t0\trock",
        "zone\t0\t5\t0\t5\tCave"},
       {"environment.txt:4:2: warning: the start position (0, 3) is in the air, 3 tiles above "
        "rock: the player falls as the map begins"}},
      {"in 3D, on a floor but in no zone",
       {"mode\t3d", "maxx\t10", "maxy\t10", "maxz\t4", "startx\t1", kStart3d[0],
        "platform\t1\t1\t0\t0\t0\trock"},
       {"environment.txt:5:2: warning: there is no zone at the start position (1, 0, 0): B says "
        "\"No location\" there; name the place with a zone line"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check({{"environment.txt", crlf(c.lines)}}), c.expected) << c.what;
}

// in_quotes has to keep a message on one line and readable aloud, whatever bytes a map contains.
// It puts runs of ordinary characters in quotes and names the control characters between them,
// counting repeats, so two tabs become "2 tabs".
TEST(FindingText, ControlCharactersAreNamed) {
  // The string with the zero byte is given its length of 3, since a plain literal would end at
  // that zero and lose the x. An empty text still shows as a pair of quotes. The long one is cut:
  // 70 characters become 57 and three dots, 60 in all between the quotes.
  const std::pair<std::string, std::string> cases[] = {
      {"5\nmaxy", "\"5\", a line break, \"maxy\""},
      {"a\t\tb\r", "\"a\", 2 tabs, \"b\", a carriage return"},
      {"\x1b[2J", "an escape character, \"[2J\""},
      {std::string("\x07\0x", 3), "a control character (7), a zero byte, \"x\""},
      {"", "\"\""},
      {std::string(70, 'x'), "\"" + std::string(57, 'x') + "...\""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(in_quotes(text), shown);
}

// Both forms come from the same Finding. The compiler form includes the severity and separates the
// position with colons; the spoken form says "line" and "column" in words and leaves the severity
// out.
TEST(DefinitionCheckText, SpokenAndCompilerForms) {
  const Finding f{"cellar.txt", 4, 3, Severity::Warning, "\"twelve\" is not a number; read as 0"};
  // The second argument is placed directly before the file name, so it has to bring its own
  // closing slash. The fixture's lines_of leaves it out, which is why the expected lines elsewhere
  // begin with the bare name.
  EXPECT_EQ(compiler_line(f, "content/meadow/"),
            "content/meadow/cellar.txt:4:3: warning: \"twelve\" is not a number; read as 0");
  EXPECT_EQ(spoken_line(f), "cellar.txt line 4 column 3: \"twelve\" is not a number; read as 0");
}

}  // namespace
}  // namespace ambiora
