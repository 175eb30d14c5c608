// The B-tree index against std::multimap on the same keys in the same run:
// N random keys of 20 characters are added, then walked in order. The index
// works on a real file through its six-page cache; the pages it reads and
// writes are reported with its time. At the end the time ratio is printed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/host/dos_posix.h"
#include "platform/machine.h"
#include "storage/btree.h"
#include "storage/fileaccess.h"
#include "storage/pagecache.h"

namespace {

// CreateIndex is given this same length, so every key fills the whole key field.
constexpr int kKeyLength = 20;

struct Item {
  std::string key;
  int16_t ref;
};

// Keys are made once for each n and kept in a static map, so both benchmarks and every iteration
// see identical keys. The fixed seed keeps them the same from run to run. 'A' to 'z' also includes
// the six ASCII characters between 'Z' and 'a'.
const std::vector<Item>& Keys(size_t n) {
  static std::map<size_t, std::vector<Item>> made;
  auto& items = made[n];
  if (items.empty()) {
    std::mt19937 rng(1990);
    std::uniform_int_distribution<int> letter('A', 'z');
    for (size_t i = 0; i < n; ++i) {
      std::string key(kKeyLength, ' ');
      for (char& c : key) c = static_cast<char>(letter(rng));
      // Refs wrap at 32768 so they fit in int16_t; for example, item 32768 gets ref 0.
      items.push_back({key, static_cast<int16_t>(i % 32768)});
    }
  }
  return items;
}

// The lambda behind `installed` runs only on the first call. `dos` is static so the pointer handed
// to Install stays valid for the rest of the process.
void InstallPlatform() {
  static platform::host::PosixDos dos;
  static const bool installed = [] {
    platform::Devices devices;
    devices.dos = &dos;
    platform::Install(devices);
    return true;
  }();
  (void)installed;
}

void BM_IndexAddAndWalk(benchmark::State& state) {
  InstallPlatform();
  const auto& items = Keys(static_cast<size_t>(state.range(0)));
  // The process id in the file name keeps simultaneous runs on different files.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_index_" + std::to_string(getpid()) + ".fil"))
                               .string();
  uint64_t read = 0, written = 0, pages = 0;
  for (auto _ : state) {
    storage::InitFileAccess();
    storage::io.DialogsEnabled = false;  // nobody to answer: errors end the run
    storage::IndexFile index;
    storage::CreateIndex(index, path, kKeyLength, 1);
    for (const Item& item : items) storage::AddKey(index, item.ref, std::string_view(item.key));
    storage::ClearWalk(index);
    size_t walked = 0;
    int16_t ref = 0;
    storage::IndexKey key;
    // NextKey reports the end of the walk through recordFiles.ResultOk, not through a return
    // value, so the check must follow each call.
    for (;;) {
      storage::NextKey(index, ref, key);
      if (!storage::recordFiles.ResultOk) break;
      ++walked;
    }
    storage::CloseIndex(index);
    // A walk shorter than the key list means keys went missing. The break stops further iterations
    // once the error is set.
    if (!storage::io.IoOk || walked != items.size()) {
      state.SkipWithError("the index lost keys or failed on the disk");
      break;
    }
    // Only the last iteration's figures are kept for the counters.
    read = storage::pageCache.PagesRead;
    written = storage::pageCache.PagesWritten;
    pages = static_cast<uint64_t>(storage::RecordCount(index.records) - 1);
  }
  // The file is removed once, after all iterations, each of which called CreateIndex on the same
  // path.
  std::remove(path.c_str());
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_read"] = static_cast<double>(read);
  state.counters["pages_written"] = static_cast<double>(written);
  // Items are counted as iterations times keys; for example, 3 × 100000 = 300000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MultimapAddAndWalk(benchmark::State& state) {
  const auto& items = Keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::multimap<std::string, int16_t> index;
    for (const Item& item : items) index.emplace(item.key, item.ref);
    size_t walked = 0;
    // The walk visits keys in sorted order, as the index walk does. DoNotOptimize keeps the loop
    // from being optimised away.
    for (const auto& entry : index) {
      benchmark::DoNotOptimize(entry);
      ++walked;
    }
    if (walked != items.size()) state.SkipWithError("lost keys");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both benchmarks take 100000 keys for exactly three iterations, so the ratio compares equal work.
BENCHMARK(BM_IndexAddAndWalk)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MultimapAddAndWalk)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the runs as usual, then the index's times over the multimap's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Runs are matched by name prefix because the reported name carries the argument too; rfind(…,
  // 0) is a starts-with test. A later matching run overwrites the earlier times.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      Times* times = name.rfind("BM_IndexAddAndWalk", 0) == 0      ? &index_
                     : name.rfind("BM_MultimapAddAndWalk", 0) == 0 ? &multimap_
                                                                   : nullptr;
      if (times != nullptr) *times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The ratio is printed only if both benchmarks ran; one filtered out leaves its real time at
    // 0.
    if (index_.real > 0 && multimap_.real > 0) {
      std::printf("index / multimap ratio: %.2f in real time, %.2f in CPU time\n",
                  index_.real / multimap_.real, index_.cpu / multimap_.cpu);
    }
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  Times index_;
  Times multimap_;
};

}  // namespace

// The custom reporter prints the usual table and then the ratio line from Finalize.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
