// The porter converts files of millions of lines in time linear in their size.
#include <benchmark/benchmark.h>

#include <string>

#include "conversion.h"

namespace {

// Times the converter on inputs that grow tenfold from step to step and lets the library fit the
// times to a straight line, once over many short lines and once over a single long one. The text
// is built before the timed loop.
std::string old_file(int64_t lines) {
  std::string text;
  for (int64_t i = 0; i < lines; ++i) {
    text += (i % 2) ? "sign 3 4 Hello big wide world sign.ogg\r\n" : "platform 0 10 0 0 grass\r\n";
  }
  return text;
}

void BM_ConvertText(benchmark::State& state) {
  const std::string text = old_file(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(transmold::convert_text(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConvertText)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

// One line of up to 1,000,000 words shows work that grows with the square of a line's length,
// which short lines would hide.
void BM_ConvertLongLine(benchmark::State& state) {
  std::string line = "title";
  for (int64_t i = 0; i < state.range(0); ++i) line += " word";
  for (auto _ : state) benchmark::DoNotOptimize(transmold::convert_line(line));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConvertLongLine)->RangeMultiplier(10)->Range(100, 1000000)->Complexity(benchmark::oN);

}  // namespace
