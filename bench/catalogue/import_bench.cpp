// The JSON a script imports, read and made into a catalogue, for catalogues
// up to the most printers one holds (32765). The text is what --list --json
// writes; its size is reported with the time. The time per printer should
// not grow with their number: the reading is linear.

#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/catalogue_edit.h"
#include "catalogue/catalogue_printers.h"
#include "catalogue/printer_json.h"

namespace {

std::string Listing(int printers) {
  std::string text = "[";
  for (int i = 1; i <= printers; ++i) {
    text += (i > 1 ? ",\n" : "\n") + std::string(R"({"name": "Printer )") + std::to_string(i) +
            R"(", "default": false, "linesPerPage": 66, "port": "Lpt1", "codes": [)";
    for (const char* code : {"Before Report", "After Report", "Start Bold", "End Bold",
                             "Start Underline", "End Underline"}) {
      text += std::string(R"({"code": ")") + code +
              R"(", "notation": "Ascii", "text": "\u001B@", "bytes": [27, 64]})" +
              (code[0] == 'E' && code[4] == 'U' ? "" : ", ");
    }
    text += "]}";
  }
  return text + "\n]\n";
}

void BM_ReadAndImport(benchmark::State& state) {
  const int printers = static_cast<int>(state.range(0));
  const std::string text = Listing(printers);
  for (auto _ : state) {
    std::string error;
    const auto read = catalogue::ReadPrinterJson(text, &error);
    const auto made =
        read ? catalogue::CatalogueWithImport(std::nullopt, *read, true, &error) : std::nullopt;
    if (!made) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(made->bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["printers"] = benchmark::Counter(static_cast<double>(printers),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadAndImport)
    ->Arg(1024)
    ->Arg(8192)
    ->Arg(catalogue::kMostPrinters)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
