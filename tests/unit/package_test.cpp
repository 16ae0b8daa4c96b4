#include "package/package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "package/brieflz.h"
#include "package/cipher.h"
#include "package/digest.h"
#include "platform/file_io.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What an entry read gave, as plain bytes (nullopt stays nullopt).
std::optional<Bytes> plain(const std::optional<EntryBytes>& read) {
  if (!read) return std::nullopt;
  return Bytes(read->begin(), read->end());
}

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Gives exactly n bytes of repeating definition lines, cut in the middle of a line if need be. The
// repeats make it pack well as plain text.
Bytes text_bytes(size_t n) {
  std::string s;
  while (s.size() < n) s += "wall\t1\t10\t1\t5\tstone\r\nfloor\t0\t10\t0\t5\tgrass\r\n";
  s.resize(n);
  return bytes_of(s);
}

// Gives bytes that do not shrink when packed. The same seed gives the same bytes on each run, so a
// failure can be repeated.
Bytes noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Appends the low bytes of v, lowest first: 0x0102 in two bytes becomes 02 01.
void append_le(Bytes& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ambiora-package-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ambiora::remove_tree(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { ambiora::remove_tree(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Writes a whole package and returns its path. It uses EXPECT because the ASSERT macros of
  // GoogleTest return without a value and do not compile in a function that returns one. The size
  // is compared after close, when the file has its final name and length.
  std::string write(const char* name, const std::vector<std::pair<std::string, Bytes>>& entries) {
    PackageWriter w(key_);
    EXPECT_TRUE(w.create(path(name)));
    for (const auto& [n, content] : entries) EXPECT_TRUE(w.add(n, content));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.size(), fs::file_size(path(name)));
    return path(name);
  }

  static Bytes file_bytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void put_file(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  fs::path dir_;
  PackageKey key_ = PackageKey::defaults();
};

TEST_F(PackageTest, WritesAndReadsEntries) {
  const Bytes text = text_bytes(5000);
  const Bytes sound = noise(3000, 1);
  const Bytes seventeen = bytes_of("seventeen bytes!!");
  const Bytes thirty_two = bytes_of("exactly thirty-two bytes long...");
  const std::string p = write("a.env", {{"environment.txt", text},
                                        {"step1.ogg", sound},
                                        {"s17", seventeen},
                                        {"s32", thirty_two},
                                        {"tiny", bytes_of("sixteen bytes..!")},
                                        {"empty", {}},
                                        {"\xC3\xA9t\xC3\xA9.ogg", sound}});
  const Bytes raw = file_bytes(p);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), bytes_of("2zlp"));

  auto package = Package::open(p, key_);
  ASSERT_TRUE(package);
  ASSERT_EQ(package->entries().size(), 7u);
  std::vector<std::string> names;
  for (const auto& e : package->entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"environment.txt", "step1.ogg", "s17", "s32", "tiny",
                                             "empty", "\xC3\xA9t\xC3\xA9.ogg"}));
  struct Expect {
    const char* name;
    const Bytes& content;
  };
  const Bytes none;
  for (const Expect& e : {Expect{"environment.txt", text}, Expect{"step1.ogg", sound},
                          Expect{"s17", seventeen}, Expect{"s32", thirty_two}, Expect{"tiny", none},
                          Expect{"empty", none}, Expect{"\xC3\xA9t\xC3\xA9.ogg", sound}}) {
    const Package::Entry* entry = package->find_exact(e.name);
    ASSERT_TRUE(entry) << e.name;
    auto content = package->read(*entry);
    ASSERT_TRUE(content) << e.name;
    EXPECT_EQ(*plain(content), e.content) << e.name;
  }
  // Content sizes are the sizes before packing, even for the short ones.
  EXPECT_EQ(package->find_exact("tiny")->size, 16u);
  EXPECT_EQ(package->find_exact("s17")->size, 17u);
}

TEST_F(PackageTest, EnciphersBeforePackingAndStoresWhatDoesNotShrink) {
  // Text that packs well as plain bytes: once enciphered it no longer repeats, so it is stored.
  const Bytes text = text_bytes(20000);
  const std::string p = write("a.env", {{"environment.txt", text}});
  auto package = Package::open(p, key_);
  ASSERT_TRUE(package);
  const Package::Entry& e = package->entries().at(0);
  EXPECT_EQ(e.size, text.size());
  EXPECT_EQ(e.stored, e.size);
  Bytes stored = file_bytes(p);
  // This is the only entry, so its data runs from its offset to the end of the file, and dropping
  // all before it leaves just the stored bytes.
  stored.erase(stored.begin(), stored.begin() + std::ptrdiff_t(e.offset));
  EXPECT_NE(stored, text);  // enciphered on disk
  Bytes deciphered = stored;
  // Deciphering works in place and can change the length, so it is done on a copy.
  ASSERT_TRUE(decipher_entry(deciphered, key_));
  EXPECT_EQ(deciphered, text);
}

// Builds a package by hand: each entry's data is given as stored (packed or not).
struct RawEntry {
  std::string name;
  // The content size the header claims, which the damaged cases set wrongly. The stored size is
  // taken from data.
  uint64_t size;
  Bytes data;
};
// Each entry is an 18-byte header (size, stored size and name length in 8, 8 and 2 bytes, lowest
// first), then the name and the data. The older "1zlp" layout has six more bytes between the name
// length and the name; they are filled with non-zero values here, so a reader that fails to skip
// them gets a wrong name.
Bytes build_package(std::string_view magic, const std::vector<RawEntry>& entries) {
  const bool old = magic == "1zlp";
  Bytes out = bytes_of(magic);
  for (const RawEntry& e : entries) {
    append_le(out, e.size, 8);
    append_le(out, e.data.size(), 8);
    append_le(out, e.name.size(), 2);
    if (old) out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x12, 0x34});
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

// Takes its bytes by value, so the caller keeps the plain text to compare with.
Bytes enciphered(Bytes b, const PackageKey& key) {
  encipher_entry(b, key);
  return b;
}

TEST_F(PackageTest, ReadsPackedEntriesAndTheOlderLayout) {
  // A packed entry: the packer may find repeats in ciphertext of long runs only by chance, so
  // pack by hand what a writer with another cipher order would have produced.
  const Bytes text = text_bytes(30000);
  const Bytes cipher_text = enciphered(text, key_);
  const Bytes zeros_enciphered = enciphered(Bytes(40, 0), key_);
  Bytes packed = brieflz::pack_stream(cipher_text, 0);
  ASSERT_GT(packed.size(), 0u);
  for (const char* magic : {"2zlp", "1zlp"}) {
    put_file(path("p.env"), build_package(magic, {{"Environment.txt", text.size(), packed},
                                                  {"z", 40, zeros_enciphered}}));
    auto package = Package::open(path("p.env"), key_);
    ASSERT_TRUE(package) << magic;
    ASSERT_EQ(package->entries().size(), 2u) << magic;
    EXPECT_EQ(plain(package->read(package->entries()[0])), text) << magic;
    EXPECT_EQ(plain(package->read(package->entries()[1])), Bytes(40, 0)) << magic;
  }
}

// Stored entries are deciphered a piece (1 MiB) at a time as they are read, and big ones land in
// mappings of their own: every size around the piece and mapping bounds reads back exactly.
TEST_F(PackageTest, BigEntriesReadBackExactlyAcrossPieces) {
  constexpr size_t kMiB = size_t(1) << 20;
  const size_t sizes[] = {kMiB - 1, kMiB, kMiB + 16, kMiB + 17, 2 * kMiB + 5, 4 * kMiB + 33};
  PackageWriter writer(key_);
  ASSERT_TRUE(writer.create(path("big.env")));
  std::vector<Bytes> contents;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    contents.push_back(noise(sizes[i], uint32_t(i + 1)));
    ASSERT_TRUE(writer.add("e" + std::to_string(i), contents.back()));
  }
  ASSERT_TRUE(writer.close());
  auto package = Package::open(path("big.env"), key_);
  ASSERT_TRUE(package);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const Package::Entry& entry = package->entries()[i];
    EXPECT_EQ(entry.stored, entry.size) << sizes[i];  // noise is stored, not packed
    EXPECT_EQ(plain(package->read(entry)), contents[i]) << sizes[i];
  }
#if !defined(_WIN32)
  // A big entry starts on a huge-page boundary, so that all of it can be huge pages.
  const auto big = package->read(package->entries()[5]);
  ASSERT_TRUE(big);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big->data()) % EntryAllocator<uint8_t>::kHugePage, 0u);
#endif
  // A file cut short after it was opened fails the read of the entry it cut.
  std::filesystem::resize_file(path("big.env"), package->entries()[5].offset + 3 * kMiB);
  EXPECT_FALSE(package->read(package->entries()[5]));
  EXPECT_EQ(plain(package->read(package->entries()[4])), contents[4]);
}

TEST_F(PackageTest, RejectsFilesThatAreNotPackages) {
  put_file(path("bad.env"), bytes_of("3zlp\0\0\0\0"));
  put_file(path("short.env"), bytes_of("2zl"));
  EXPECT_FALSE(Package::open(path("bad.env"), key_));
  EXPECT_FALSE(Package::open(path("short.env"), key_));
  EXPECT_FALSE(Package::open(path("missing.env"), key_));
  EXPECT_FALSE(Package::open(dir_.string(), key_));
  // The four magic bytes alone make a valid package with no entries.
  put_file(path("empty.env"), bytes_of("2zlp"));
  auto empty = Package::open(path("empty.env"), key_);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries().empty());
}

TEST_F(PackageTest, TruncatedPackagesKeepTheirWholeEntries) {
  const Bytes a = noise(500, 2);
  const Bytes b = text_bytes(700);
  const Bytes full = file_bytes(write("full.env", {{"a", a}, {"b", b}}));
  const size_t a_end = 4 + 18 + 1 + a.size();
  std::vector<size_t> cuts;
  for (size_t cut = 4; cut < full.size(); cut += 37) cuts.push_back(cut);
  for (size_t cut : {size_t(21), size_t(22), size_t(23), a_end - 1, a_end, a_end + 1, a_end + 18,
                     full.size() - 1}) {
    cuts.push_back(cut);
  }
  for (size_t cut : cuts) {
    put_file(path("cut.env"), Bytes(full.begin(), full.begin() + std::ptrdiff_t(cut)));
    auto package = Package::open(path("cut.env"), key_);
    ASSERT_TRUE(package) << cut;
    ASSERT_EQ(package->entries().size(), cut >= a_end ? 1u : 0u) << cut;
    if (cut >= a_end) {
      EXPECT_EQ(plain(package->read(package->entries()[0])), a);
    }
  }
}

TEST_F(PackageTest, DamagedEntriesReadAsMissing) {
  const Bytes text = text_bytes(30000);
  const Bytes packed = brieflz::pack_stream(enciphered(text, key_), 0);
  struct Case {
    const char* what;
    RawEntry entry;
  };
  const Case cases[] = {
      {"size differs from the stream's", {"x", text.size() + 1, packed}},
      {"size smaller than the stream's", {"x", text.size() - 1, packed}},
      {"absurd size", {"x", uint64_t(1) << 62, packed}},
      {"stream cut short", {"x", text.size(), Bytes(packed.begin(), packed.end() - 40)}},
      {"not a stream", {"x", 1000, noise(500, 3)}},
  };
  for (const Case& c : cases) {
    // A readable entry follows the damaged one, to show that damage in one does not spoil the
    // next.
    put_file(path("d.env"), build_package("2zlp", {c.entry, {"ok", 20, noise(20, 4)}}));
    auto package = Package::open(path("d.env"), key_);
    ASSERT_TRUE(package) << c.what;
    ASSERT_EQ(package->entries().size(), 2u) << c.what;
    EXPECT_FALSE(package->read(package->entries()[0])) << c.what;
    // This call has no way to report failure; a damaged entry gives the same empty text as a
    // missing one.
    EXPECT_EQ(read_package_entry(*package, "x"), "") << c.what;
    // The 20 bytes are noise and not enciphered text, so only the success of the read can be
    // checked.
    EXPECT_TRUE(package->read(package->entries()[1])) << c.what;
  }
  // A stored size past the end of the file ends the list; so does a name running off the end.
  Bytes runs_off = build_package("2zlp", {{"ok", 20, noise(20, 4)}});
  append_le(runs_off, 100, 8);
  // This stored size is 2^64 - 11. Added to the data's offset it would wrap round to a small
  // number that seems to lie inside the file, so the reader cannot rely on a plain sum.
  append_le(runs_off, ~uint64_t(0) - 10, 8);
  append_le(runs_off, 1, 2);
  runs_off.push_back('y');
  put_file(path("r.env"), runs_off);
  auto package = Package::open(path("r.env"), key_);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->entries().size(), 1u);
  // An entry forged by a caller cannot reach outside the file.
  Package::Entry forged{"f", 100, 100, 1u << 30};
  EXPECT_FALSE(package->read(forged));
}

// The most memory this process has held so far, in bytes.
uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The system gives this peak in kB, hence the factor of 1024.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  // Zero means that no peak was found, and the caller stops on it.
  return 0;
}

TEST_F(PackageTest, AClaimedSizeCostsNoMoreThanTheStreamYields) {
  // A package of about a kilobyte whose definition entry claims 2.2 GB: a stream header with the
  // largest block size and a thousand bytes of blocks that fail to unpack.
  constexpr uint64_t kClaim = 2'200'000'000;
  // The stream header is the magic, four zero bytes, the claimed size and the block size, with the
  // numbers stored lowest byte first.
  Bytes stream(brieflz::kStreamMagic.begin(), brieflz::kStreamMagic.end());
  append_le(stream, 0, 4);
  append_le(stream, kClaim, 8);
  append_le(stream, brieflz::kMaxBlockSize, 8);
  const Bytes blocks = noise(1000, 11);
  stream.insert(stream.end(), blocks.begin(), blocks.end());
  // The claim passes the cheap bound: only unpacking can tell it is false.
  ASSERT_LE(kClaim, brieflz::max_unpacked_size(blocks.size(), brieflz::kMaxBlockSize));
  put_file(path("claim.env"), build_package("2zlp", {{"environment.txt", kClaim, stream}}));
  ASSERT_LT(fs::file_size(path("claim.env")), 1100u);

  // The peak never falls, so any rise measured below comes from memory taken after this point.
  const uint64_t before = peak_resident_bytes();
  ASSERT_GT(before, 0u);
  auto package = Package::open(path("claim.env"), key_);
  ASSERT_TRUE(package);
  ASSERT_EQ(package->entries().size(), 1u);
  // Opening lists the size as claimed. The claim is found to be false only when the entry is read.
  EXPECT_EQ(package->entries()[0].size, kClaim);
  EXPECT_FALSE(package->read(package->entries()[0]));
  EXPECT_EQ(read_package_entry(*package, "environment.txt"), "");
  // Its first block is read through before any of its 16 MB is committed.
  EXPECT_LT(peak_resident_bytes() - before, uint64_t(8) << 20);
}

TEST_F(PackageTest, NameMatchingRules) {
  // The order matters: names that differ only in case tell the two searches apart, and the checks
  // below use places in this list. The text contents are all longer than 16 bytes, since one of 16
  // would read back empty.
  const std::string p = write("n.env", {{"Environment.txt", bytes_of("first definition file")},
                                        {"environment.TXT", bytes_of("second definition file")},
                                        {"STEP1.ogg", noise(100, 5)},
                                        {"step1.ogg", noise(100, 6)},
                                        {"\xC3\x84rger.txt", bytes_of("capital umlaut entry here")},
                                        {"cp1252.txt", bytes_of("na\xEFve caf\xE9 \x80 sign ok")}});
  auto package = Package::open(p, key_);
  ASSERT_TRUE(package);
  // Without regard to case, the last match wins.
  EXPECT_EQ(read_package_entry(*package, "ENVIRONMENT.txt"), "second definition file");
  EXPECT_EQ(package->find_nocase("step1.OGG"), &package->entries()[3]);
  // Case is ignored beyond ASCII too: the stored name starts with a capital A umlaut in UTF-8, the
  // one asked for with the small letter.
  EXPECT_EQ(read_package_entry(*package, "\xC3\xA4rger.TXT"), "capital umlaut entry here");
  // The stored bytes are not valid UTF-8 and are converted from code page 1252: EF and E9 become
  // accented letters of two bytes each, and 80 becomes the three-byte euro sign.
  EXPECT_EQ(read_package_entry(*package, "cp1252.txt"),
            "na\xC3\xAFve caf\xC3\xA9 \xE2\x82\xAC sign ok");
  EXPECT_EQ(read_package_entry(*package, "missing.txt"), "");
  // Exactly, the first match.
  EXPECT_EQ(package->find_exact("STEP1.ogg"), &package->entries()[2]);
  EXPECT_EQ(package->find_exact("step1.ogg"), &package->entries()[3]);
  EXPECT_EQ(package->find_exact("Step1.ogg"), nullptr);
  // This check goes by exact case, like find_exact, and answers 1 or 0.
  EXPECT_EQ(package_has_entry("STEP1.ogg", *package), 1);
  EXPECT_EQ(package_has_entry("Step1.ogg", *package), 0);
  EXPECT_EQ(package_has_entry("", *package), 0);
}

TEST_F(PackageTest, AFailedWriteKeepsTheOldPackage) {
  const std::string p = write("keep.env", {{"environment.txt", text_bytes(100)}});
  auto reader = Package::open(p, key_);
  ASSERT_TRUE(reader);
  {
    PackageWriter w(key_);
    ASSERT_TRUE(w.create(p));
    ASSERT_TRUE(w.add("environment.txt", text_bytes(200)));
    // Never closed: abandoned.
  }
  auto again = Package::open(p, key_);
  ASSERT_TRUE(again);
  EXPECT_EQ(plain(again->read(again->entries()[0])), text_bytes(100));
  EXPECT_FALSE(fs::exists(p + ".part"));

  // A finished write replaces it, and an open reader still reads the package it opened.
  write("keep.env", {{"other.txt", text_bytes(50)}});
  EXPECT_EQ(plain(reader->read(reader->entries()[0])), text_bytes(100));
  auto fresh = Package::open(p, key_);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->entries()[0].name, "other.txt");

  PackageWriter nowhere(key_);
  EXPECT_FALSE(nowhere.create((dir_ / "no" / "such" / "x.env").string()));
  EXPECT_FALSE(nowhere.add("a", text_bytes(30)));
  EXPECT_FALSE(nowhere.close());
}

TEST_F(PackageTest, Sha3Digests) {
  // This and the next value are the known SHA3-256 digests of the empty input and of "abc".
  EXPECT_EQ(sha3_256_hex({}), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  const Bytes abc = bytes_of("abc");
  EXPECT_EQ(sha3_256_hex(abc), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
  // At 200000 bytes the input runs over many of the algorithm's 136-byte blocks, so the digest of
  // the file and the one from memory agree only if no block is lost or cut.
  const Bytes big = noise(200000, 7);
  put_file(path("f.bin"), big);
  EXPECT_EQ(sha3_256_file_hex(path("f.bin")), sha3_256_hex(big));
  EXPECT_EQ(sha3_256_file_hex(path("missing.bin")), std::nullopt);
}

}  // namespace
}  // namespace ambiora
