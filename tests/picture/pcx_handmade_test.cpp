// Hand-made PCX files for what no tool of ours writes: pictures without
// palette information, CGA palette bytes, runs across plane and line ends,
// and damaged or hostile headers.

#include <gtest/gtest.h>

#include <chrono>

#include "picture/pcx/pcx_decoder.h"
#include "picture/pcx/pcx_image.h"
#include "tests/picture/fixtures.h"

namespace picture {
namespace {

using platform::display::CgaColours;
using platform::display::Rgb;

using picture_test::MakePcx;
using picture_test::PcxFields;

std::vector<uint8_t> Palette(std::initializer_list<Rgb> colours) {
  std::vector<uint8_t> p;
  for (const Rgb& c : colours) p.insert(p.end(), {c.r, c.g, c.b});
  return p;
}

// A 16-colour planar line of 16 pixels whose indices are 0..15.
std::vector<uint8_t> PlanarRamp() {
  std::vector<uint8_t> raw;
  for (int p = 0; p < 4; ++p) {
    uint16_t bits = 0;
    for (int x = 0; x < 16; ++x) bits = uint16_t((bits << 1) | ((x >> p) & 1));
    raw.push_back(uint8_t(bits >> 8));
    raw.push_back(uint8_t(bits));
  }
  return raw;
}

TEST(PcxPalettes, PicturesWithoutPaletteInformationGetTheStandardEgaColours) {
  const auto own = Palette({{1, 2, 3}, {4, 5, 6}});
  struct Case {
    uint8_t version;
    std::vector<uint8_t> palette;
  };
  for (const Case& c : {Case{3, own}, Case{5, {}}, Case{0, {}}}) {
    SCOPED_TRACE(int(c.version));
    DecodedPicture p;
    ASSERT_EQ(
        DecodePcx(
            MakePcx(
                {.version = c.version, .bits = 1, .planes = 4, .width = 16, .palette = c.palette},
                PlanarRamp()),
            p),
        PcxError::kOk);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(p.indices[size_t(i)], i);
      EXPECT_EQ(p.colours.rgb[size_t(i)], CgaColours()[size_t(i)]) << i;
    }
    EXPECT_EQ(p.colours.rgb[6], (Rgb{170, 85, 0}));  // brown, as an EGA shows it
  }
}

TEST(PcxPalettes, OwnHeaderPaletteWins) {
  DecodedPicture p;
  ASSERT_EQ(
      DecodePcx(
          MakePcx({.bits = 1, .planes = 4, .width = 16, .palette = Palette({{0, 0, 0}, {9, 8, 7}})},
                  PlanarRamp()),
          p),
      PcxError::kOk);
  EXPECT_EQ(p.colours.rgb[1], (Rgb{9, 8, 7}));
}

TEST(PcxPalettes, MonochromeWithoutPaletteIsBlackAndWhite) {
  const std::vector<uint8_t> raw = {0xA0, 0x00};
  for (uint8_t version : {3, 5}) {
    DecodedPicture p;
    ASSERT_EQ(DecodePcx(MakePcx({.version = version, .bits = 1, .planes = 1, .width = 3}, raw), p),
              PcxError::kOk);
    EXPECT_EQ(p.colours.count, 2);
    EXPECT_EQ(p.colours.rgb[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(p.colours.rgb[1], (Rgb{255, 255, 255}));
    EXPECT_EQ(p.indices, (std::vector<uint8_t>{1, 0, 1}));
  }
}

TEST(PcxPalettes, CgaPaletteBytes) {
  struct Case {
    uint8_t version;
    std::vector<uint8_t> header;
    CgaSettings settings;
    std::array<int, 4> colours;  // CGA colour numbers shown
  };
  const Case cases[] = {
      // Background in the high nibble; palette 1 with intensity.
      {5, {0x30, 0, 0, 0x60}, {3, 1, true}, {3, 11, 13, 15}},
      // Palette 0, dim: green, red, brown.
      {5, {0x10, 0, 0, 0x00}, {1, 0, false}, {1, 2, 4, 6}},
      // Colour burst off: the cyan, red and grey set.
      {5, {0x00, 0, 0, 0xA0}, {0, 2, true}, {0, 11, 12, 15}},
      // No palette information: the BIOS's own settings for the mode.
      {3, {0x55, 1, 2, 3}, {0, 1, true}, {0, 11, 13, 15}},
  };
  for (const Case& c : cases) {
    DecodedPicture p;
    ASSERT_EQ(
        DecodePcx(
            MakePcx({.version = c.version, .bits = 2, .planes = 1, .width = 4, .palette = c.header},
                    std::vector<uint8_t>{0x1B, 0}),
            p),
        PcxError::kOk);
    EXPECT_TRUE(p.colours.from_cga_bytes);
    EXPECT_EQ(p.colours.cga, c.settings);
    EXPECT_EQ(p.indices, (std::vector<uint8_t>{0, 1, 2, 3}));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p.colours.rgb[i], CgaColours()[size_t(c.colours[i])]);
  }
}

TEST(PcxPalettes, TwoBitPictureWithRgbTriplesUsesThem) {
  DecodedPicture p;
  ASSERT_EQ(DecodePcx(MakePcx({.bits = 2,
                               .planes = 1,
                               .width = 4,
                               .palette = Palette({{0, 0, 0}, {10, 20, 30}, {0, 255, 0}})},
                              std::vector<uint8_t>{0x1B, 0}),
                      p),
            PcxError::kOk);
  EXPECT_FALSE(p.colours.from_cga_bytes);
  EXPECT_EQ(p.colours.rgb[1], (Rgb{10, 20, 30}));
}

TEST(PcxPalettes, TailPaletteOrGreyRamp) {
  const std::vector<uint8_t> raw = {0, 7, 200, 0};
  std::vector<uint8_t> tail(769, 0);
  tail[0] = 0x0C;
  tail[1 + 7 * 3] = 99;
  DecodedPicture with, without, bad_marker;
  ASSERT_EQ(DecodePcx(MakePcx({.width = 3}, raw, tail), with), PcxError::kOk);
  EXPECT_EQ(with.colours.rgb[7], (Rgb{99, 0, 0}));
  ASSERT_EQ(DecodePcx(MakePcx({.width = 3}, raw), without), PcxError::kOk);
  EXPECT_EQ(without.colours.rgb[200], (Rgb{200, 200, 200}));
  tail[0] = 0x0B;
  ASSERT_EQ(DecodePcx(MakePcx({.width = 3}, raw, tail), bad_marker), PcxError::kOk);
  EXPECT_EQ(bad_marker.colours.rgb[7], (Rgb{7, 7, 7}));
  for (const auto* p : {&with, &without, &bad_marker}) {
    EXPECT_EQ(p->indices, (std::vector<uint8_t>{0, 7, 200}));
  }
}

// Run-length data written by hand: runs that carry over from one plane to the
// next and from one line to the next, and a count byte of C0h.
TEST(PcxRuns, RunsCrossPlaneAndLineEnds) {
  // 8 x 3 pixels, 4 planes, 1 byte a plane: 12 decoded bytes. One run of 6
  // covers line 0 and the first two planes of line 1; a run of 0 in the
  // middle repeats nothing.
  std::vector<uint8_t> file = picture_test::PcxHeaderBytes(
      {.bits = 1, .planes = 4, .width = 8, .height = 3, .bytes_per_line = 1});
  const std::vector<uint8_t> data = {0xC6, 0xF0, 0xC0, 0x33, 0xC3, 0x0F, 0x01, 0x02, 0x04};
  file.insert(file.end(), data.begin(), data.end());
  DecodedPicture p;
  ASSERT_EQ(DecodePcx(file, p), PcxError::kOk);
  // Line 0: every plane F0h: pixels 0-3 are 15, 4-7 are 0.
  // Line 1: planes F0, F0, 0F, 0F: pixels 0-3 are 3, 4-7 are 12.
  // Line 2: planes 0F, 01, 02, 04: pixels 4-7 have plane 0, and 7, 6 and 5
  // one more plane each.
  const std::vector<uint8_t> expected = {
      15, 15, 15, 15, 0,  0,  0,  0,   //
      3,  3,  3,  3,  12, 12, 12, 12,  //
      0,  0,  0,  0,  1,  9,  5,  3,   //
  };
  EXPECT_EQ(p.indices, expected);
}

TEST(PcxRuns, ChunkEndsAnywhere) {
  std::vector<uint8_t> raw;
  for (int i = 0; i < 3000; ++i) raw.push_back(uint8_t((i / 7) % 5 == 0 ? 0xC5 : i * 37));
  const auto encoded = picture_test::RleEncode(raw);
  for (size_t piece : {1, 2, 3, 64, 10000}) {
    // Count bytes and their values fall on both sides of a piece's end.
    MemoryChunks chunks(encoded, piece);
    RleDecoder rle(chunks);
    std::vector<uint8_t> out(raw.size());
    // In uneven slices, so that runs end inside and outside a request.
    size_t at = 0;
    for (size_t n = 1; at < out.size(); n = n * 3 % 97 + 1) {
      const size_t k = std::min(n, out.size() - at);
      ASSERT_TRUE(rle.Fill(out.data() + at, k)) << "piece " << piece << " at " << at;
      at += k;
    }
    EXPECT_EQ(out, raw) << "piece " << piece;
    uint8_t extra = 0;
    EXPECT_FALSE(rle.Fill(&extra, 1));
  }
}

TEST(PcxRuns, BlockWritesStayInsideTheRequest) {
  // Tokens of every kind in a random mix: literal stretches of every length,
  // runs of 0 to 63 (longer and shorter than the decoder's block writes),
  // literal values sent as runs of one. Decoded in one request, and in
  // padded lines of many lengths, against the plain reading of the tokens.
  std::vector<uint8_t> encoded, raw;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  while (raw.size() < 20000) {
    if (next(2) == 0) {
      for (uint32_t k = next(20); k > 0; --k) {
        encoded.push_back(uint8_t(next(0xC0)));
        raw.push_back(encoded.back());
      }
    } else {
      const auto n = uint8_t(next(64));
      const auto v = uint8_t(next(256));
      encoded.push_back(uint8_t(0xC0 | n));
      encoded.push_back(v);
      raw.insert(raw.end(), n, v);
    }
  }
  for (size_t piece : {size_t{9}, size_t{10000}, SIZE_MAX}) {
    MemoryChunks whole_chunks(encoded, piece);
    RleDecoder whole(whole_chunks);
    std::vector<uint8_t> out(raw.size() + 1, 0xAB);
    ASSERT_TRUE(whole.Fill(out.data(), raw.size())) << "piece " << piece;
    EXPECT_EQ(out.back(), 0xAB) << "piece " << piece << ": written past the request";
    out.pop_back();
    EXPECT_EQ(out, raw) << "piece " << piece;

    for (size_t line : {1, 7, 17, 25, 640}) {
      MemoryChunks chunks(encoded, piece);
      RleDecoder rle(chunks);
      std::vector<uint8_t> buffer(line + RleDecoder::kScratchBytes + 1, 0xAB);
      for (size_t at = 0; at + line <= raw.size(); at += line) {
        ASSERT_TRUE(rle.FillPadded(buffer.data(), line)) << "line " << line << " at " << at;
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(line), raw.begin() + long(at)))
            << "piece " << piece << ", line " << line << " at " << at;
        ASSERT_EQ(buffer.back(), 0xAB) << "line " << line << ": written past the scratch bytes";
      }
    }
  }
}

TEST(PcxLines, TrueColourOfEveryWidthAroundTheBlockSize) {
  // Colours are put together many pixels at a time, writing past the last
  // one of a block; the last row of the picture has nothing after it.
  for (const int planes : {3, 4}) {
    for (int width = 1; width <= 50; ++width) {
      SCOPED_TRACE(std::to_string(planes) + " planes, width " + std::to_string(width));
      const int height = 2, bpl = width + width % 2;
      std::vector<uint8_t> raw;
      std::vector<uint8_t> expected;
      for (int y = 0; y < height; ++y) {
        const size_t line = raw.size();
        for (int p = 0; p < planes; ++p) {
          for (int x = 0; x < bpl; ++x) raw.push_back(uint8_t(y * 97 + p * 61 + x * 7 + 3));
        }
        for (int x = 0; x < width; ++x) {
          const unsigned a = planes == 4 ? raw[line + size_t(3 * bpl + x)] : 255;
          for (int c = 0; c < 3; ++c) {
            expected.push_back(uint8_t((raw[line + size_t(c * bpl + x)] * a + 127) / 255));
          }
        }
      }
      DecodedPicture p;
      ASSERT_EQ(
          DecodePcx(MakePcx({.planes = uint8_t(planes), .width = width, .height = height}, raw), p),
          PcxError::kOk);
      EXPECT_EQ(p.rgb, expected);
    }
  }
}

TEST(PcxLines, OddAndPaddedBytesPerLineAndSignedCorners) {
  // 9 pixels of 8 bits in lines of 11 bytes: the padding is never shown.
  std::vector<uint8_t> raw;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 11; ++x) raw.push_back(x < 9 ? uint8_t(y * 9 + x) : 0xEE);
  }
  DecodedPicture p;
  ASSERT_EQ(
      DecodePcx(
          MakePcx({.xmin = -4, .ymin = -1, .width = 9, .height = 2, .bytes_per_line = 11}, raw), p),
      PcxError::kOk);
  EXPECT_EQ(p.layout.width, 9);
  EXPECT_EQ(p.layout.height, 2);
  std::vector<uint8_t> expected(18);
  for (int i = 0; i < 18; ++i) expected[size_t(i)] = uint8_t(i);
  EXPECT_EQ(p.indices, expected);

  // Odd bytes-per-line with packed 4-bit pixels.
  DecodedPicture q;
  ASSERT_EQ(DecodePcx(MakePcx({.bits = 4, .width = 5, .bytes_per_line = 3},
                              std::vector<uint8_t>{0x12, 0x34, 0x5F}),
                      q),
            PcxError::kOk);
  EXPECT_EQ(q.indices, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(PcxErrors, DamagedAndHostileFiles) {
  const auto good = MakePcx({.width = 2, .height = 2}, std::vector<uint8_t>{1, 2, 3, 4});
  auto with = [&good](size_t at, uint8_t value) {
    auto f = good;
    f[at] = value;
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    PcxError error;
  };
  const Case cases[] = {
      {"empty", {}, PcxError::kNotPcx},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 100),
       PcxError::kHeaderCut},
      {"wrong maker byte", with(0, 'G'), PcxError::kNotPcx},
      {"version 6", with(1, 6), PcxError::kUnsupported},
      {"not run-length encoded", with(2, 0), PcxError::kUnsupported},
      {"3 bits a pixel", with(3, 3), PcxError::kUnsupported},
      {"8 bits in 2 planes", with(65, 2), PcxError::kUnsupported},
      {"no planes", with(65, 0), PcxError::kUnsupported},
      {"right edge left of the left edge", with(4, 5), PcxError::kBadSize},
      {"lines shorter than the width", with(66, 1), PcxError::kBadSize},
      {"no bytes per line", with(66, 0), PcxError::kBadSize},
      {"data ends early", std::vector<uint8_t>(good.begin(), good.end() - 1), PcxError::kTruncated},
      {"count byte without its value", MakePcx({.width = 2, .height = 1}, std::vector<uint8_t>{}),
       PcxError::kTruncated},
  };
  for (const Case& c : cases) {
    DecodedPicture p;
    EXPECT_EQ(DecodePcx(c.file, p), c.error) << c.what;
    EXPECT_TRUE(p.indices.empty() && p.rgb.empty()) << c.what;
  }
  auto dangling = MakePcx({.width = 2, .height = 1}, std::vector<uint8_t>{});
  dangling.push_back(0xC2);
  DecodedPicture p;
  EXPECT_EQ(DecodePcx(dangling, p), PcxError::kTruncated);
}

TEST(PcxErrors, HugeClaimsFailBeforeAnythingIsAllocated) {
  // 65533 x 32767 pixels of 32 bits claimed by a file of a few bytes.
  auto file = picture_test::PcxHeaderBytes(
      {.planes = 4, .xmin = -32768, .ymin = 0, .width = 65533, .height = 32767});
  file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  const auto start = std::chrono::steady_clock::now();
  DecodedPicture p;
  EXPECT_EQ(DecodePcx(file, p, {.max_pixels = uint64_t{1} << 40}), PcxError::kTruncated);
  EXPECT_EQ(DecodePcx(file, p), PcxError::kTooLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace picture
