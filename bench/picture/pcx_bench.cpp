// In-process timings of the picture kit: decoding a file held in memory, the
// two steps that show a true-colour picture with 256 colours (choosing the
// colours, then each pixel's screen value), and the whole of picshow's
// sequence of kit operations from a file to the screen.
//   pcx_bench [benchmark flags] FILE...

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/colour/palette_hardware.h"
#include "picture/colour/quantise.h"
#include "picture/display_types.h"
#include "picture/kit.h"
#include "picture/pcx/pcx_image.h"
#include "platform/sim/sim.h"

namespace {

using namespace picture;
using platform::display::Rgb;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Decode(benchmark::State& state, const std::string& path) {
  const std::vector<uint8_t> file = ReadFile(path);
  DecodedPicture p;
  for (auto _ : state) {
    if (DecodePcx(file, p) != PcxError::kOk) state.SkipWithError("not a picture");
    benchmark::DoNotOptimize(p.indices.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * p.layout.width * p.layout.height);
  state.SetLabel(std::to_string(p.layout.width) + "x" + std::to_string(p.layout.height) + "x" +
                 std::to_string(p.layout.true_colour ? 16777216 : p.layout.colours));
}

// Choosing 256 colours for a true-colour picture.
void Reduce(benchmark::State& state, const std::string& path) {
  DecodedPicture p;
  if (DecodePcx(ReadFile(path), p) != PcxError::kOk) state.SkipWithError("not a picture");
  for (auto _ : state) benchmark::DoNotOptimize(QuantisePixels(p.rgb, 256));
  state.SetItemsProcessed(int64_t(state.iterations()) * p.layout.width * p.layout.height);
}

// Each pixel's value on a 256-colour screen loaded with those colours.
void MapToScreen(benchmark::State& state, const std::string& path) {
  DecodedPicture p;
  if (DecodePcx(ReadFile(path), p) != PcxError::kOk) state.SkipWithError("not a picture");
  const DisplayType& type = *FindDisplayType(12);
  std::vector<Rgb> ordered;
  const auto usage = QuantisePixels(p.rgb, 256);
  for (const auto& wc : usage) ordered.push_back(wc.colour);
  const auto colours = ScreenColours(type, FitPalette(type, ordered, usage, nullptr));
  std::vector<uint8_t> screen(p.rgb.size() / 3);
  for (auto _ : state) {
    const ScreenMapper mapper(colours);
    mapper.MapRows(p.rgb.data(), p.layout.width, p.layout.height, screen.data(),
                   size_t(p.layout.width));
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * p.layout.width * p.layout.height);
}

constexpr int16_t kLargestDisplayType = 13;  // 800x600, 256 colours

// ChooseDisplayType, then the six operations, as picshow calls them.
void FileToScreen(benchmark::State& state, const std::string& path) {
  platform::sim::SimMachine::Install();
  InitPictureKit();
  std::vector<uint8_t> work(10000), palette(800);
  for (auto _ : state) {
    // A picture too large for every type is cut to the largest, as picshow
    // does when told its letter.
    int16_t type = ChooseDisplayType(path);
    if (type == result::kNoDisplayType) type = kLargestDisplayType;
    int16_t rc = SetWorkBuffer(work);
    if (rc >= 0) rc = SelectDisplayType(type);
    if (rc >= 0) rc = SetGraphicsMode(1);
    if (rc >= 0) rc = ReadPicturePalette(type, path, palette);
    if (rc >= 0) rc = ApplyPalette(palette);
    if (rc >= 0) rc = ShowPictureFile(path, 0, 0, 0);
    if (rc < 0) state.SkipWithError("the kit failed");
  }
  SetGraphicsMode(0);
}

bool IsTrueColour(const std::string& path) {
  DecodedPicture p;
  return DecodePcx(ReadFile(path), p) == PcxError::kOk && p.layout.true_colour;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string name = path.substr(path.find_last_of('/') + 1);
    benchmark::RegisterBenchmark(("Decode/" + name).c_str(), Decode, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FileToScreen/" + name).c_str(), FileToScreen, path)
        ->Unit(benchmark::kMillisecond);
    if (IsTrueColour(path)) {
      benchmark::RegisterBenchmark(("Reduce/" + name).c_str(), Reduce, path)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("MapToScreen/" + name).c_str(), MapToScreen, path)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
