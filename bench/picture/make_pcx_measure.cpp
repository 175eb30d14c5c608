// make_pcx_measure PHOTO LETTER SHOWN.png: how close the screen picshow
// showed (SHOWN.png, from picshow --png of what --make-pcx made of PHOTO for
// LETTER) comes to the photograph, beside the best plain Floyd-Steinberg
// picture for the same type (photo_measure.h). Prints one line: the seen
// error of ours, of the reference, and the reference's colours; writes the
// reference's screen to REFERENCE.png when asked.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/picture/photo_measure.h"
#include "picture/photo_to_pcx.h"
#include "platform/display/png_file.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || std::string(argv[2]).size() != 1) {
    std::fprintf(stderr, "usage: make_pcx_measure PHOTO LETTER SHOWN.png [REFERENCE.png]\n");
    return 2;
  }
  const picture::DisplayType* type = picture::FindDisplayType(argv[2][0] - 'B');
  if (type == nullptr || type->colours > 16 || !picture::CanMakeFor(*type)) {
    std::fprintf(stderr, "make_pcx_measure: %s is no type of 16 colours or fewer\n", argv[2]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  platform::display::Frame fitted, shown;
  std::string error;
  if (!picture::FitPhoto(bytes, *type, fitted, &error)) {
    std::fprintf(stderr, "make_pcx_measure: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!platform::display::ReadPng(argv[3], shown)) {
    std::fprintf(stderr, "make_pcx_measure: cannot read %s\n", argv[3]);
    return 1;
  }
  const picture_bench::SeenScreen ideal(picture_bench::IdealScreen(*type, fitted));
  const double ours = picture_bench::SeenScreen(shown).ErrorAgainst(ideal);
  const picture_bench::Reference reference =
      picture_bench::BestPlainDiffusion(*type, fitted, ideal);
  if (argc == 5 && !platform::display::WritePng(argv[4], reference.screen)) {
    std::fprintf(stderr, "make_pcx_measure: cannot write %s\n", argv[4]);
    return 1;
  }
  std::printf("%.6f %.6f %s\n", ours, reference.error, reference.colours.c_str());
  return 0;
}
