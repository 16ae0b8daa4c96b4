// The HTTPS download of a 100 MB package over loopback, against `curl -o` fetching the same file
// from the same local server in the same run: the client's background download polled every 20 ms
// by a bare loop that waits 1 ms per pass like every screen (BM_ClientDownload), and the program's
// own download screen with its beeps, keys, part file, sync and rename (BM_ProgramDownload, from
// the start of the screen until it says "File downloaded").
//
//   build/bin/ambiora_download_bench [--benchmark_repetitions=5]
//
// Counters: bytes_per_second (throughput), loop_cpu_percent (the polling loop's own thread, in
// percent of one core; BM_IdleLoop gives the part that the 1 ms wait costs on every screen),
// transfer_cpu_percent (the transfer: the client's thread, or the curl process). The summary lines
// give the client's and the program's median throughput in percent of curl's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "../../tests/speech_cues.h"
#include "app/context.h"
#include "app/startup.h"
#include "local_server.h"
#include "online/download_screen.h"
#include "paced_window.h"
#include "platform/files.h"
#include "platform/http/curl_http.h"

extern char** environ;

namespace ambiora {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kPackageBytes = 100 * 1000 * 1000;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The server and its 100 MB file, made once for the whole run.
struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ambiora-dl-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder = pattern;
    std::filesystem::create_directory(folder / "files");
    // Random bytes: nothing on the way can shrink them.
    std::vector<uint64_t> words(kPackageBytes / 8);
    std::mt19937_64 random(7);
    for (uint64_t& w : words) w = random();
    // A package of one stored entry, so that the program keeps it: the magic, the content and
    // the stored size (the rest of the file), the name's length and the name.
    constexpr uint64_t kName = 4, kStored = kPackageBytes - 4 - 18 - kName;
    uint8_t header[4 + 18 + kName] = {'2', 'z', 'l', 'p'};
    for (int i = 0; i < 8; ++i) header[4 + i] = header[12 + i] = uint8_t(kStored >> (8 * i));
    header[20] = uint8_t(kName);
    std::memcpy(header + 22, "data", kName);
    std::memcpy(words.data(), header, sizeof header);
    std::ofstream(folder / "files" / "big.env", std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), kPackageBytes);
    server = std::make_unique<testing::LocalServer>(folder / "files");
    url = server->url("/official/big.env");
  }
  ~Fixture() {
    server.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<testing::LocalServer> server;
  std::string url;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::vector<double> client_rates, program_rates, curl_rates;

void BM_ClientDownload(benchmark::State& state) {
  Fixture& f = fixture();
  CurlHttp http;
  HttpOptions options;
  options.ca_bundle = f.server->ca_bundle().string();
  http.set_options(options);
  double loop_cpu = 0, process_cpu = 0, wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double loop_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    UniqueFd file(
        ::open((f.folder / "client.part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    auto download = http.start_download(f.url, file.get());
    auto last_poll = start;
    DownloadProgress p;
    for (;;) {
      std::this_thread::sleep_for(1ms);  // the frame's event wait
      auto now = std::chrono::steady_clock::now();
      if (now - last_poll < 20ms) continue;
      last_poll = now;
      p = download->progress();
      if (p.state != DownloadState::Running) break;
    }
    double seconds = seconds_since(start);
    loop_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - loop_start;
    process_cpu += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    wall += seconds;
    if (p.state != DownloadState::Finished || p.bytes != kPackageBytes) {
      state.SkipWithError(("download failed: " + p.failure).c_str());
      break;
    }
    state.SetIterationTime(seconds);
    client_rates.push_back(double(kPackageBytes) / seconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPackageBytes);
  state.counters["loop_cpu_percent"] = wall > 0 ? 100 * loop_cpu / wall : 0;
  state.counters["transfer_cpu_percent"] = wall > 0 ? 100 * (process_cpu - loop_cpu) / wall : 0;
}
BENCHMARK(BM_ClientDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The program's download screen on a context with the real client: the headless window and audio
// paced by the wall clock, the interface sounds of the build when there are any.
void BM_ProgramDownload(benchmark::State& state) {
  Fixture& f = fixture();
  VirtualClock clock;
  testing::PacedWindow window(clock);
  RecordingReader reader;
  HeadlessAudio audio(clock);
  ScriptedShell shell(clock);
  CurlHttp http;
  RecordingBraille braille;
  Platform platform{clock, window, reader, audio, shell, http, braille};
  Context ctx(platform, AppConfig{});
  ctx.work_dir = f.folder / "program";
  std::filesystem::create_directories(ctx.work_dir / "env");
  std::error_code ec;
  std::filesystem::copy_file(AMBIORA_BIN_DIR "/sounds.dat", ctx.work_dir / "sounds.dat", ec);
  create_pools(ctx);
  const std::string url = f.server->url("");
  ctx.config.service_host = url.substr(std::string_view("https://").size());
  HttpOptions options;
  options.ca_bundle = f.server->ca_bundle().string();
  http.set_options(options);
  auto spoken = [&reader] {
    std::vector<std::string> texts;
    for (const auto& call : reader.calls)
      if (call.kind == RecordingReader::Call::Output) texts.push_back(call.text);
    return texts;
  };
  const std::string done = "File downloaded; Press enter to continue.";
  double loop_cpu = 0, process_cpu = 0, wall = 0;
  for (auto _ : state) {
    reader.calls.clear();
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point said_done{};
    testing::follow(window, clock, spoken, {{done, 1, 0, [&] {
                                               said_done = std::chrono::steady_clock::now();
                                               window.tap(keys::Enter);
                                             }}});
    double loop_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    DownloadEnd end = download_package(ctx, "big");
    double seconds = std::chrono::duration<double>(said_done - start).count();
    loop_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - loop_start;
    process_cpu += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    wall += seconds_since(start);
    if (end != DownloadEnd::Saved ||
        std::filesystem::file_size(ctx.work_dir / "env" / "big.env", ec) != kPackageBytes) {
      state.SkipWithError("the program's download failed");
      break;
    }
    state.SetIterationTime(seconds);
    program_rates.push_back(double(kPackageBytes) / seconds);
  }
  window.on_wait = nullptr;
  state.SetBytesProcessed(int64_t(state.iterations()) * kPackageBytes);
  state.counters["loop_cpu_percent"] = wall > 0 ? 100 * loop_cpu / wall : 0;
  state.counters["transfer_cpu_percent"] = wall > 0 ? 100 * (process_cpu - loop_cpu) / wall : 0;
}
BENCHMARK(BM_ProgramDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same loop with nothing to poll: what every screen's 1 ms wait costs anyway.
void BM_IdleLoop(benchmark::State& state) {
  double loop_cpu = 0, wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double loop_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    while (std::chrono::steady_clock::now() - start < 500ms) std::this_thread::sleep_for(1ms);
    double seconds = seconds_since(start);
    loop_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - loop_start;
    wall += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["loop_cpu_percent"] = wall > 0 ? 100 * loop_cpu / wall : 0;
}
BENCHMARK(BM_IdleLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlCommand(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::string> args = {"curl",
                                   "-sS",
                                   "--fail",
                                   "--cacert",
                                   f.server->ca_bundle().string(),
                                   "-o",
                                   (f.folder / "curl.part").string(),
                                   f.url};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double child_cpu = 0, wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = 0;
    rusage usage{};
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
        wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    double seconds = seconds_since(start);
    wall += seconds;
    child_cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.SetIterationTime(seconds);
    curl_rates.push_back(double(kPackageBytes) / seconds);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPackageBytes);
  state.counters["transfer_cpu_percent"] = wall > 0 ? 100 * child_cpu / wall : 0;
}
BENCHMARK(BM_CurlCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace
}  // namespace ambiora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  double curl = ambiora::median(ambiora::curl_rates);
  const std::pair<const char*, double> rates[] = {
      {"client", ambiora::median(ambiora::client_rates)},
      {"program", ambiora::median(ambiora::program_rates)}};
  for (const auto& [who, rate] : rates)
    if (rate > 0 && curl > 0)
      std::printf("%s %.1f MB/s, curl -o %.1f MB/s: the %s reaches %.0f %% of curl\n", who,
                  rate / 1e6, curl / 1e6, who, 100 * rate / curl);
  benchmark::Shutdown();
  return 0;
}
