// Writes movie.cfg with a few well-known printers into a catalogue folder, so
// that setup has something to show. A movie.cfg already there is kept: it may
// hold the user's own printers.
//
// usage: fb_make_catalogue FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/catalogue_writer.h"

namespace {

using tools::MakePrinter;
using tools::PrinterCode;

constexpr uint8_t kEsc = 27;

// Five printers that use all three notations and all three ports. Each code is given as a slot
// number, a notation and its bytes. The last two printers set only some slots, and "Text Only"
// sets none.
std::vector<catalogue::PrinterRecord> DemoPrinters() {
  return {
      MakePrinter("Dotmatrix 9-pin", 66, catalogue::kLpt1,
                  {{1, catalogue::kNumeric, {kEsc, '@'}},
                   {2, catalogue::kNumeric, {12}},
                   {3, catalogue::kNumeric, {kEsc, 'E'}},
                   {4, catalogue::kNumeric, {kEsc, 'F'}},
                   {5, catalogue::kNumeric, {kEsc, '-', 1}},
                   {6, catalogue::kNumeric, {kEsc, '-', 0}}}),
      MakePrinter("Laser 60 Lines", 60, catalogue::kLpt1,
                  {{1, catalogue::kAscii, {kEsc, 'E'}},
                   {2, catalogue::kAscii, {kEsc, 'E'}},
                   {3, catalogue::kAscii, {kEsc, '(', 's', '3', 'B'}},
                   {4, catalogue::kAscii, {kEsc, '(', 's', '0', 'B'}},
                   {5, catalogue::kAscii, {kEsc, '&', 'd', '0', 'D'}},
                   {6, catalogue::kAscii, {kEsc, '&', 'd', '@'}}}),
      MakePrinter("Line Printer", 66, catalogue::kLpt2,
                  {{2, catalogue::kHex, {0x0C}},
                   {3, catalogue::kHex, {0x1B, 0x45}},
                   {4, catalogue::kHex, {0x1B, 0x46}},
                   {5, catalogue::kHex, {0x1B, 0x2D, 0x01}},
                   {6, catalogue::kHex, {0x1B, 0x2D, 0x00}}}),
      MakePrinter("Narrow Draft", 66, catalogue::kLpt2,
                  {{3, catalogue::kHex, {0x1B, 0x45}}, {4, catalogue::kHex, {0x1B, 0x46}}}),
      MakePrinter("Text Only", 66, catalogue::kGeneric),
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // The file is always named movie.cfg inside FOLDER.
  const std::filesystem::path file = std::filesystem::path(argv[1]) / "movie.cfg";
  // An existing file ends the run with status 0 and is not touched, so the tool can be run again.
  if (std::filesystem::exists(file)) {
    std::printf("%s is already there; kept as it is\n", file.c_str());
    return 0;
  }
  const std::vector<uint8_t> bytes = tools::ConfigFileBytes(DemoPrinters(), 3);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream is tested after closing, so both a failed open and a write error that only shows
  // when the data is flushed are reported.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  // DemoPrinters() is built again here only to count the printers.
  std::printf("wrote %s with %zu printers\n", file.c_str(), DemoPrinters().size());
  return 0;
}
