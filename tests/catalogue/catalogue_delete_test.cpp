// Deleting a printer from movie.cfg's bytes: the other records keep their
// bytes and order, and every number that points at a record follows it.

#include "catalogue/catalogue_delete.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue_check.h"
#include "tools/catalogue_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tools::MakePrinter;

constexpr size_t kRecord = 162;

int16_t WordAt(const Bytes& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

void PutWord(Bytes& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
  b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

Bytes Record(const Bytes& file, int n) {
  return Bytes(file.begin() + n * kRecord, file.begin() + (n + 1) * kRecord);
}

const std::vector<catalogue::PrinterRecord> kPrinters = {
    MakePrinter("Alpha", 60, catalogue::kLpt1), MakePrinter("Bravo", 61, catalogue::kLpt2),
    MakePrinter("Charlie", 62, catalogue::kGeneric), MakePrinter("Delta", 63, catalogue::kLpt1)};

// The file a run would have written had the printer never been there.
Bytes Without(int index, int16_t defaultRecord) {
  std::vector<catalogue::PrinterRecord> rest = kPrinters;
  rest.erase(rest.begin() + index);
  return tools::ConfigFileBytes(rest, defaultRecord);
}

TEST(CatalogueDelete, LaterRecordsMoveUpAndTheDefaultFollows) {
  const struct {
    int16_t defaultRecord;
    int32_t deleted;
    int16_t defaultAfter;
  } cases[] = {
      {2, 5, 2},  // the last printer
      {2, 3, 2},  // one after the default
      {4, 3, 3},  // one before the default: the default moves up
      {5, 2, 4},
  };
  for (const auto& c : cases) {
    const Bytes file = tools::ConfigFileBytes(kPrinters, c.defaultRecord);
    std::string error;
    const auto rest = catalogue::CatalogueWithoutPrinter(file, c.deleted, &error);
    ASSERT_TRUE(rest) << error;
    EXPECT_EQ(*rest, Without(c.deleted - 2, c.defaultAfter)) << "record " << c.deleted;
    EXPECT_TRUE(catalogue::CheckCatalogue(*rest).empty());
  }
}

TEST(CatalogueDelete, RefusesTheDefaultPrinterAndWhatIsNoPrinter) {
  const Bytes file = tools::ConfigFileBytes(kPrinters, 3);
  for (int32_t record : {3, 0, 1, 6, -1}) {
    std::string error;
    EXPECT_FALSE(catalogue::CatalogueWithoutPrinter(file, record, &error)) << record;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  catalogue::CatalogueWithoutPrinter(file, 3, &error);
  EXPECT_NE(error.find("default printer"), std::string::npos) << error;
  EXPECT_FALSE(catalogue::CatalogueWithoutPrinter(Bytes(kRecord, 0), 2, &error));
}

// A chain from elsewhere: records 3 and 5 free, 3 pointing at 5.
TEST(CatalogueDelete, AFreeChainIsRenumberedAndLosesADeletedMember) {
  Bytes file = tools::ConfigFileBytes(kPrinters, 2);
  PutWord(file, 0, 3);
  PutWord(file, 2, 2);
  PutWord(file, 3 * kRecord, 5);
  PutWord(file, 5 * kRecord, -1);
  // Every record from 2 on counts as a printer: the chain's end, -1, reads as
  // a name length of 255. Nothing else may be wrong before or after.
  const size_t problems = catalogue::CheckCatalogue(file).size();
  ASSERT_EQ(problems, 1u);

  std::string error;
  auto rest = catalogue::CatalogueWithoutPrinter(file, 4, &error);  // between the two
  ASSERT_TRUE(rest) << error;
  EXPECT_EQ(WordAt(*rest, 0), 3);
  EXPECT_EQ(WordAt(*rest, 2), 2);
  EXPECT_EQ(WordAt(*rest, 3 * kRecord), 4);
  EXPECT_EQ(WordAt(*rest, 4 * kRecord), -1);
  EXPECT_EQ(catalogue::CheckCatalogue(*rest).size(), problems);

  rest = catalogue::CatalogueWithoutPrinter(file, 3, &error);  // the chain's head
  ASSERT_TRUE(rest) << error;
  EXPECT_EQ(WordAt(*rest, 0), 4);
  EXPECT_EQ(WordAt(*rest, 2), 1);
  EXPECT_EQ(Record(*rest, 2), Record(file, 2));
  EXPECT_EQ(catalogue::CheckCatalogue(*rest).size(), problems);

  PutWord(file, 5 * kRecord, 3);  // a loop
  EXPECT_FALSE(catalogue::CatalogueWithoutPrinter(file, 4, &error));
  EXPECT_NE(error.find("chain"), std::string::npos) << error;
}

}  // namespace
