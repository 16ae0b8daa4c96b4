// Speed of the package codec: BriefLZ packing and unpacking, and reading a whole entry.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "package/brieflz.h"
#include "package/package.h"

namespace ambiora {
namespace {

// Each generator below returns exactly this many bytes, 1 MiB, so speeds and ratios can be
// compared between kinds of data.
constexpr size_t kSize = size_t(1) << 20;

// Made-up prose with a vocabulary of a few hundred words.
std::vector<uint8_t> text_data() {
  // The seed is fixed, and the standard specifies what mt19937 yields, so successive runs pack the
  // same prose.
  std::mt19937 rng(1);
  std::vector<std::string> words;
  const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sta", "ver", "on",
                             "de", "th", "an", "is", "ol", "wen", "gra", "pi"};
  for (int i = 0; i < 400; ++i) {
    std::string w;
    // n is drawn once, before the loop: one to three syllables, so a word has 2 to 9 letters. With
    // 16 syllables to choose from, short words repeat and the list holds fewer than 400 different
    // ones.
    for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) w += syllables[rng() % 16];
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  // A word's index is the smaller of two draws from 0 to 399, which favours the front of the list:
  // index 0 comes up 799 times in 160,000, index 399 once.
  while (out.size() < kSize) {
    // Common words come up more often, as in real text.
    const std::string& w = words[std::min(rng() % 400, rng() % 400)];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rng() % 12 == 0 ? '.' : ' ');
  }
  // The last word and its separator can overshoot by up to 9 bytes. The cut brings the size back
  // to kSize and may fall inside a word.
  out.resize(kSize);
  return out;
}

// A definition file: TAB-separated object lines, the text packages mostly hold.
std::vector<uint8_t> definition_data() {
  std::mt19937 rng(4);
  const char* tiles[] = {"stone", "grass", "wood", "metal", "water", "sand", "carpet", "tile"};
  const char* zones[] = {"the hall", "the garden", "the cellar", "the north tower", "a corridor"};
  std::string out = "mode\t3d\r\nmaxx\t400\r\nmaxy\t400\r\nmaxz\t20\r\n";
  // Gives a number from 0 to max - 1 as decimal text; max must be above zero.
  auto num = [&](int max) { return std::to_string(rng() % max); };
  while (out.size() < kSize) {
    // The six kinds of line are about equally likely. The lines are only packed and unpacked here,
    // not loaded, so coordinates are drawn independently and the first of a pair may be larger
    // than the second.
    switch (rng() % 6) {
      case 0:
        out += "platform\t" + num(400) + "\t" + num(400) + "\t" + num(400) + "\t" + num(400) +
               "\t" + num(20) + "\t" + tiles[rng() % 8];
        break;
      case 1:
        out += "block\t" + num(400) + "\t" + num(400) + "\t" + num(400) + "\t" + num(400) + "\t" +
               num(20) + "\t" + num(20) + "\twall";
        break;
      case 2:
        out += "zone\t" + num(400) + "\t" + num(400) + "\t" + num(400) + "\t" + num(400) +
               "\t0\t20\t" + zones[rng() % 5];
        break;
      case 3:
        out += "door\t" + num(400) + "\t" + num(400) + "\t0\t" + num(400) + "\t" + num(400) +
               "\t0\tdoor.ogg\tdoor_open.ogg\tarrive.ogg\tstep.ogg\t" + num(400) + "\t1";
        break;
      case 4:
        out += "amb\t" + num(400) + "\t" + num(400) + "\t" + num(400) + "\t" + num(400) +
               "\t0\t20\tamb" + num(9) + ".ogg\t100\t-" + num(20);
        break;
      default:
        out += "sign\t" + num(400) + "\t" + num(400) + "\t" + num(20) + "\tWelcome to " +
               zones[rng() % 5];
        break;
    }
    out += "\r\n";
  }
  // Cuts the text to size, possibly in the middle of a line.
  out.resize(kSize);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// 16-bit PCM: a sine with a little noise, as recorded ambience looks to a compressor.
std::vector<uint8_t> audio_data() {
  std::mt19937 rng(2);
  // The standard leaves the algorithm of normal_distribution to the library, so the samples, and
  // with them the ratio, may differ slightly between standard libraries.
  std::normal_distribution<double> noise(0, 300);
  std::vector<uint8_t> out(kSize);
  for (size_t i = 0; i + 1 < kSize; i += 2) {
    // i / 2 is the sample's number, as each takes two bytes. A 440 Hz tone at 44,100 samples a
    // second repeats about every 100 samples. The peak of 8000 leaves ample room for the noise
    // within 16 bits.
    double v = 8000 * std::sin(double(i / 2) * 2 * M_PI * 440 / 44100) + noise(rng);
    auto s = int16_t(std::lround(v));
    // Low byte first: a sample of 1000, 0x03E8, is stored as E8 03.
    out[i] = uint8_t(s & 0xFF);
    out[i + 1] = uint8_t((s >> 8) & 0xFF);
  }
  return out;
}

// Independent random bytes leave the packer next to nothing to find, the opposite extreme to the
// repetitive definition lines.
std::vector<uint8_t> random_data() {
  std::mt19937 rng(3);
  std::vector<uint8_t> out(kSize);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

// The numbers must keep the order of kKinds, which labels the results. A new kind needs a case
// here, a name there and a wider DenseRange, whose upper end is included.
std::vector<uint8_t> data_of(int kind) {
  switch (kind) {
    case 0:
      return text_data();
    case 1:
      return audio_data();
    case 2:
      return random_data();
    default:
      return definition_data();
  }
}
const char* kKinds[] = {"prose", "audio", "random", "definition"};

void BM_Pack(benchmark::State& state) {
  const auto data = data_of(int(state.range(0)));
  size_t packed = 0;
  for (auto _ : state) {
    auto stream = brieflz::pack_stream(data, 0);
    packed = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.SetLabel(std::string(kKinds[state.range(0)]) + " ratio " +
                 std::to_string(double(packed) / double(data.size())));
}
BENCHMARK(BM_Pack)->DenseRange(0, 3);

void BM_Depack(benchmark::State& state) {
  const auto data = data_of(int(state.range(0)));
  const auto stream = brieflz::pack_stream(data, 0);
  for (auto _ : state) {
    auto out = brieflz::unpack_stream(stream);
    benchmark::DoNotOptimize(out->data());
  }
  // Counts the unpacked bytes, as BM_Pack does, so the two speeds are on the same scale.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.SetLabel(kKinds[state.range(0)]);
}
BENCHMARK(BM_Depack)->DenseRange(0, 3);

// Reading one packed, enciphered 1 MiB text entry from a package file.
void BM_ReadEntry(benchmark::State& state) {
  const auto data = text_data();
  const PackageKey key = PackageKey::defaults();
  // The process number in the name keeps two runs at the same time from writing over each other's
  // package.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ambiora-bench-" + std::to_string(getpid()) + ".env"))
                               .string();
  PackageWriter writer(key);
  // The writer is closed before the package is opened below, and a failure at any of the three
  // steps ends the benchmark with an error.
  if (!writer.create(path) || !writer.add("environment.txt", data) || !writer.close()) {
    state.SkipWithError("cannot write the package");
    return;
  }
  auto package = Package::open(path, key);
  const Package::Entry* entry = package ? package->find_exact("environment.txt") : nullptr;
  if (!entry) {
    state.SkipWithError("cannot open the package");
    return;
  }
  // Opening the package and finding the entry stay outside the timing; each pass pays for the read
  // alone.
  for (auto _ : state) {
    auto content = package->read(*entry);
    benchmark::DoNotOptimize(content->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadEntry);

// The same through a packed entry: a package written elsewhere may hold one, and this is the
// slowest way an entry can be read (unpack, then decipher).
void BM_ReadPackedEntry(benchmark::State& state) {
  // The stream goes into the file without being enciphered. The loop times the work of reading and
  // does not compare the result with this text.
  const auto data = text_data();
  const auto stream = brieflz::pack_stream(data, 0);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ambiora-bench-packed-" + std::to_string(getpid()) + ".env"))
                               .string();
  {
    std::vector<uint8_t> file = {'2', 'z', 'l', 'p'};
    // Appends the n low bytes of v, lowest first: le(1, 2) gives 01 00.
    auto le = [&](uint64_t v, int n) {
      for (int i = 0; i < n; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    // After the four magic bytes come the content size, the stored size, the length of the name,
    // the name and the data. The header here takes 4 + 8 + 8 + 2 + 1 = 23 bytes.
    le(data.size(), 8);
    le(stream.size(), 8);
    le(1, 2);
    file.push_back('t');
    file.insert(file.end(), stream.begin(), stream.end());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Package::open reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  auto package = Package::open(path, PackageKey::defaults());
  // The loop takes entries()[0] without looking again, so exactly one entry must be there.
  if (!package || package->entries().size() != 1) {
    state.SkipWithError("cannot open the package");
    return;
  }
  for (auto _ : state) {
    auto content = package->read(package->entries()[0]);
    benchmark::DoNotOptimize(content->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadPackedEntry);

// Reading a 100 MiB entry (as a long sound or a very big map holds), against copying as many
// bytes with memcpy in the same run: the read is a file read and a decipher, so memcpy is its
// ceiling. The entry is read from the page cache, as a package just opened mostly is.
constexpr size_t kBigSize = size_t(100) << 20;

void BM_ReadBigEntry(benchmark::State& state) {
  std::vector<uint8_t> data(kBigSize);
  std::mt19937_64 rng(3);
  // Eight bytes per draw fill the buffer quickly; 100 MiB is a multiple of 8, so no tail is left
  // over.
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(data.data() + i, &v, 8);
  }
  const PackageKey key = PackageKey::defaults();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ambiora-bench-big-" + std::to_string(getpid()) + ".env"))
                               .string();
  PackageWriter writer(key);
  if (!writer.create(path) || !writer.add_in_place("long.ogg", data) || !writer.close()) {
    state.SkipWithError("cannot write the package");
    return;
  }
  data = {};
  auto package = Package::open(path, key);
  if (!package || package->entries().size() != 1) {
    state.SkipWithError("cannot open the package");
    return;
  }
  for (auto _ : state) {
    auto content = package->read(package->entries()[0]);
    benchmark::DoNotOptimize(content->data());
  }
  // Uses the constant because data has been emptied by now and its size would count nothing.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadBigEntry)->Unit(benchmark::kMillisecond);

void BM_CopyBigBuffer(benchmark::State& state) {
  // Filling both buffers touches their memory before the loop, so the first copy does not pay for
  // mapping it in.
  std::vector<uint8_t> from(kBigSize, 1), to(kBigSize, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBigSize);
    // Nothing reads the copied bytes, so this tells the compiler to treat memory as if something
    // might.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_CopyBigBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ambiora
