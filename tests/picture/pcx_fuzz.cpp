// Fuzz targets for the PCX decoder (pcx) and, slower, for what the kit does
// with a decoded picture's colours (pcx_colours): any bytes must give a
// picture or an error, never a crash, a read out of bounds or a huge
// allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "picture/colour/palette_hardware.h"
#include "picture/colour/quantise.h"
#include "picture/display_types.h"
#include "picture/pcx/pcx_image.h"

namespace {

using namespace picture;
using platform::display::Rgb;

// What the reduction of true colour promises: a picture of few colours keeps
// them as counted; otherwise distinct colours that a DAC shows, standing for
// every pixel.
[[maybe_unused]] void CheckTrueColours(const DecodedPicture& p,
                                       const std::vector<WeightedColour>& usage) {
  const auto counted = CountColours(p.rgb);
  if (counted.size() <= 256) {
    const auto kept = QuantiseColours(counted, 256);
    if (kept.size() != usage.size()) abort();
    for (size_t i = 0; i < usage.size(); ++i)
      if (kept[i].colour != usage[i].colour || kept[i].weight != usage[i].weight) abort();
    return;
  }
  if (usage.empty() || usage.size() > 256) abort();
  uint64_t weight = 0;
  std::vector<uint32_t> packed;
  for (const auto& wc : usage) {
    const Rgb c = wc.colour;
    if (c != Rgb{DacTo8(c.r >> 2), DacTo8(c.g >> 2), DacTo8(c.b >> 2)} || wc.weight == 0) abort();
    weight += wc.weight;
    packed.push_back(PackRgb(c));
  }
  std::sort(packed.begin(), packed.end());
  if (std::adjacent_find(packed.begin(), packed.end()) != packed.end()) abort();
  if (weight != p.rgb.size() / 3) abort();
}

[[maybe_unused]] void ShowOnSomeTypes(const DecodedPicture& p) {
  const CgaSettings* cga = p.colours.from_cga_bytes ? &p.colours.cga : nullptr;
  std::vector<Rgb> ordered;
  std::vector<WeightedColour> usage;
  if (p.layout.true_colour) {
    // One type of each kind of palette hardware that chooses colours.
    for (int type : {0, 1, 2, 5, 7}) {
      const DisplayType& t = *FindDisplayType(type);
      const TrueColourChoice choice = ChooseTrueColours(t, p.rgb);
      if (choice.ordered.empty()) abort();
      (void)FitPalette(t, choice.ordered, choice.usage, cga);
    }
    const TrueColourChoice choice = ChooseTrueColours(*FindDisplayType(8), p.rgb);
    CheckTrueColours(p, choice.usage);
    ordered = choice.ordered;
    usage = choice.usage;
  } else {
    ordered.assign(p.colours.rgb.begin(), p.colours.rgb.begin() + p.colours.count);
    std::vector<uint64_t> counts(256);
    for (uint8_t v : p.indices) ++counts[v];
    for (int i = 0; i < p.colours.count; ++i)
      if (counts[size_t(i)]) usage.push_back({p.colours.rgb[size_t(i)], counts[size_t(i)]});
    usage = MergeColours(std::move(usage));
    for (int type : {0, 1, 5, 7}) (void)FitPalette(*FindDisplayType(type), ordered, usage, cga);
  }
  const DisplayType& vga = *FindDisplayType(8);
  const ScreenMapper mapper(ScreenColours(vga, FitPalette(vga, ordered, usage, cga)));
  if (!p.layout.true_colour) {
    for (const Rgb& c : ordered) (void)mapper.MapOnce(c);
    return;
  }
  // A whole picture at once must give what each pixel gives alone.
  std::vector<uint8_t> screen(p.rgb.size() / 3);
  mapper.MapRows(p.rgb.data(), p.layout.width, p.layout.height, screen.data(),
                 size_t(p.layout.width));
  for (size_t i = 0; i < screen.size(); ++i)
    if (screen[i] != mapper.MapPixel({p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]})) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  DecodedPicture whole;
  const PcxError e = DecodePcx(file, whole, {.max_pixels = 1u << 20});
  if (e != PcxError::kOk) return 0;

  // The same data in small pieces decodes to the same pixels.
  PcxFileParts parts;
  if (InspectPcx(file, parts) != PcxError::kOk) std::abort();
  // ...as the kit's work buffer hands a file over, a few bytes at a time.
  MemoryChunks pieces(file.subspan(kPcxHeaderBytes, parts.data_end - kPcxHeaderBytes),
                      1 + size % 7);
  std::vector<uint8_t> again((whole.layout.true_colour ? whole.rgb : whole.indices).size());
  if (!DecodeRows(whole.layout, pieces, whole.layout.width, whole.layout.height, again.data()) ||
      again != (whole.layout.true_colour ? whole.rgb : whole.indices)) {
    std::abort();
  }
#ifdef FB_FUZZ_COLOURS
  if (uint64_t(whole.layout.width) * uint64_t(whole.layout.height) <= 4096) ShowOnSomeTypes(whole);
#endif
  return 0;
}
