#pragma once
// Pictures for the kit's tests: images drawn here, PCX files made from them by
// netpbm and ImageMagick at test time, and hand-made PCX files for what no
// tool writes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "picture/colour.h"
#include "picture/pcx_writer.h"
#include "platform/display/graphics_output.h"

namespace picture_test {

using platform::display::Frame;
using platform::display::Rgb;

// A fresh folder under the test's temporary directory.
std::filesystem::path MakeTempDir(const std::string& tag);

// Runs a shell command; returns its exit status (-1 when it could not run).
int Run(const std::string& command);
// The argument quoted for the shell.
std::string Quote(const std::filesystem::path& p);

bool WritePpm(const std::filesystem::path& path, const Frame& image);
bool ReadPpm(const std::filesystem::path& path, Frame& image);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Pixels of the given colours in a scattered pattern that uses every colour.
Frame PatternImage(int width, int height, std::span<const Rgb> colours, uint32_t seed = 1);
// A smooth image of many colours, like a photograph.
Frame GradientImage(int width, int height);
// n distinct colours.
std::vector<Rgb> DistinctColours(int n, uint32_t seed = 7);

// ppmtopcx with options on an image; the PCX file's path ("" on failure).
std::filesystem::path NetpbmPcx(const std::filesystem::path& dir, const std::string& name,
                                const Frame& image, const std::string& options);
// What pcxtoppm decodes from a PCX file.
bool NetpbmDecode(const std::filesystem::path& pcx, Frame& image);

// --- hand-made files
using picture::MakePcx;
using picture::PcxFields;
using picture::PcxHeaderBytes;
using picture::RleEncode;

// The RGB of an indexed picture through its colours.
Frame IndexedToRgb(int width, int height, std::span<const uint8_t> indices,
                   std::span<const Rgb> colours);

// Peak signal-to-noise ratio of b against a, in dB.
double Psnr(const Frame& a, const Frame& b);

}  // namespace picture_test
