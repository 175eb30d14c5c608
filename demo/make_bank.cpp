// make_bank DESCRIPTION BANK: writes the instrument bank that a readable
// description (see tools/bank_text.h) describes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "demo/output_file.h"
#include "tools/bank_text.h"
#include "tools/bnk_writer.h"

int main(int argc, char** argv) {
  // Exit status is 2 for wrong usage, 1 when reading, parsing or writing fails, and 0 on success.
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bank DESCRIPTION BANK\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_bank: cannot read %s\n", argv[1]);
    return 1;
  }
  // The whole file is read as bytes; binary mode leaves line endings as they are.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const auto bank = tools::ParseBankText(text, &error);
  if (!bank) {
    std::fprintf(stderr, "make_bank: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // A parse error has already returned, so no output file is written for a bad description.
  if (!demo::WriteOutputFile(argv[2], tools::WriteBank(*bank), &error)) {
    std::fprintf(stderr, "make_bank: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
