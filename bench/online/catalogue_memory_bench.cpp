// The memory a catalogue takes against its text: the body as it came, read into the catalogue,
// handed to the audio menu that lists it, and every item made once as the arrows would. Heap
// bytes are counted by this program's own operator new, so the figure is the heap in use at its
// highest, not a resident size.
//
//   build/bin/ambiora_catalogue_bench
//
// Counters: text_mb (the body), peak_ratio (the highest heap in use while reading and listing,
// the body included, over the body), kept_ratio (what the catalogue keeps, over the body).
// The goal is a peak within 4x the text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "online/catalogue.h"
#include "online/size_text.h"
#include "ui/menu.h"

namespace {

std::atomic<size_t> heap_now{0}, heap_peak{0};

void counted(void* p) {
  const size_t now = heap_now.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}

void* allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  counted(p);
  return p;
}

void release(void* p) {
  if (!p) return;
  heap_now.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  return allocate(size);
}
void* operator new[](size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t) noexcept {
  release(p);
}
void operator delete[](void* p, size_t) noexcept {
  release(p);
}

namespace ambiora {
namespace {

constexpr size_t kText = kMaxCatalogueBytes;

// A body of kText bytes made of one entry repeated.
std::string body_of(const std::string& entry) {
  std::string body;
  body.reserve(kText);
  while (body.size() + entry.size() <= kText) body += entry;
  return body;
}

void BM_CatalogueMemory(benchmark::State& state, const std::string& entry) {
  double peak_ratio = 0, kept_ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string body = body_of(entry);
    const size_t text = body.size();
    const size_t before = heap_now.load() - body.capacity();
    heap_peak.store(heap_now.load());
    state.ResumeTiming();
    {
      Menu menu;
      auto catalogue = std::make_shared<const Catalogue>(parse_catalogue(std::move(body)));
      kept_ratio = double(catalogue->memory_bytes()) / double(text);
      menu.add_items(catalogue->size(), [catalogue](size_t i) {
        const CatalogueEntry e = catalogue->entry(i);
        return MenuItem{e.name, e.name + ", size: " + size_text(e.size) + "."};
      });
      size_t spoken = 0;
      for (int position = 1; position <= menu.last(); ++position)
        spoken += menu.item(position).text.size();
      benchmark::DoNotOptimize(spoken);
    }
    peak_ratio = double(heap_peak.load() - before) / double(text);
  }
  state.counters["text_mb"] = double(kText) / (1 << 20);
  state.counters["peak_ratio"] = peak_ratio;
  state.counters["kept_ratio"] = kept_ratio;
}

// The smallest entries there can be, tiny ones with a size, and names as packages have them.
BENCHMARK_CAPTURE(BM_CatalogueMemory, two_byte_entries, std::string("a\\"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CatalogueMemory, tiny_entries, std::string("a++1\\"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CatalogueMemory, package_names, std::string("the old castle.env++123456\\"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace ambiora

BENCHMARK_MAIN();
