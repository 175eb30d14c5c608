// The checker of a movie.cfg: one damage per case, and the record and offset
// each problem is reported at.

#include "catalogue/catalogue_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/catalogue_writer.h"

namespace {

using catalogue::CatalogueProblem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kRecord = 162;

void PutWord(Bytes& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
  b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// Records 0 and 1, and two printers at records 2 and 3; the default is 2.
Bytes GoodCatalogue() {
  return tools::ConfigFileBytes({tools::MakePrinter("Wide 24-pin", 66, catalogue::kLpt1),
                                 tools::MakePrinter("Text Only", 60, catalogue::kGeneric)},
                                2);
}

struct Expected {
  int32_t record;
  size_t offset;
  std::string words;  // a part of what is said
};

struct Case {
  std::string name;
  std::function<void(Bytes&)> damage;
  std::vector<Expected> problems;
};

TEST(CatalogueCheck, ReportsEachDamageAtItsRecordAndOffset) {
  const std::vector<Case> cases = {
      {"sound file", [](Bytes&) {}, {}},
      {"cut short",
       [](Bytes& b) { b.resize(b.size() - 10); },
       {{0, 6, "counts 4 records; the file holds 3"}, {3, 3 * kRecord, "part record of 152"}}},
      {"bytes after the last record",
       [](Bytes& b) { b.resize(b.size() + 5, 0); },
       {{4, 4 * kRecord, "part record of 5"}}},
      {"stored count", [](Bytes& b) { PutWord(b, 6, 9); }, {{0, 6, "counts 9 records"}}},
      {"index root", [](Bytes& b) { PutWord(b, 4, 3); }, {{0, 4, "index root 3"}}},
      {"free count without a chain",
       [](Bytes& b) { PutWord(b, 2, 1); },
       {{0, 2, "free count is 1; the chain holds 0"}}},
      {"negative free count",
       [](Bytes& b) { PutWord(b, 2, -2); },
       {{0, 2, "negative free count -2"}}},
      {"chain starts at the header record",
       [](Bytes& b) { PutWord(b, 0, 1); },
       {{0, 0, "starts at record 1, the header record"}}},
      {"chain starts past the end",
       [](Bytes& b) { PutWord(b, 0, 7); },
       {{0, 0, "starts at record 7, past the last record 3"}}},
      {"chain leads to record 0",
       [](Bytes& b) {
         PutWord(b, 0, 3);
         PutWord(b, 3 * kRecord, 0);
       },
       {{3, 3 * kRecord, "goes on to record 0, which no record can be"}}},
      {"chain leads to the header record",
       [](Bytes& b) {
         PutWord(b, 0, 3);
         PutWord(b, 3 * kRecord, 1);
       },
       {{3, 3 * kRecord, "goes on to record 1, the header record"}}},
      {"chain loops",
       [](Bytes& b) {
         PutWord(b, 0, 3);
         PutWord(b, 2, 1);
         PutWord(b, 3 * kRecord, 3);
       },
       {{3, 3 * kRecord, "loops back to record 3"}}},
      {"well-formed chain of two",
       [](Bytes& b) {
         PutWord(b, 0, 3);
         PutWord(b, 2, 2);
         PutWord(b, 3 * kRecord, 2);
         PutWord(b, 2 * kRecord, -1);
       },
       // No chain problem; but free records make poor printers: the link -1 is
       // a length byte of 255.
       {{1, kRecord + 25, "record 2 is"}, {2, 2 * kRecord, "length byte 255 of the printer name"}}},
      {"default record past the printers",
       [](Bytes& b) { PutWord(b, kRecord + 46, 9); },
       {{1, kRecord + 46, "record 9; the printers are records 2 to 3"}}},
      {"default record is the header",
       [](Bytes& b) { PutWord(b, kRecord + 46, 1); },
       {{1, kRecord + 46, "default printer is record 1"}}},
      {"default names another printer",
       [](Bytes& b) { PutWord(b, kRecord + 46, 3); },
       {{1, kRecord + 25, "named \"Wide 24-pin\" but record 3 is \"Text Only\""}}},
      {"length bytes over 20",
       [](Bytes& b) {
         b[kRecord + 115] = 30;
         b[2 * kRecord] = 25;
         b[3 * kRecord + 31] = 21;
       },
       {{1, kRecord + 115, "length byte 30 of the catalogue setting text"},
        {2, 2 * kRecord, "length byte 25 of the printer name"},
        {3, 3 * kRecord + 31, "length byte 21 of the Start Bold code"}}},
      {"notation byte",
       [](Bytes& b) { b[3 * kRecord + 26] = 0; },
       {{3, 3 * kRecord + 26, "notation byte 0 of the End Bold code names none"}}},
      {"control byte in a name, from before names were checked",
       [](Bytes& b) { b[3 * kRecord + 3] = 13; },
       {{3, 3 * kRecord + 3,
         "the printer name \"Te\\x0Dt Only\" holds the control character \\x0D"}}},
      {"port byte",
       [](Bytes& b) { b[2 * kRecord + 115] = 3; },
       {{2, 2 * kRecord + 115, "port byte 3 names none"}}},
      {"empty file", [](Bytes& b) { b.clear(); }, {{0, 0, "no record-file header"}}},
      {"record-file header alone",
       [](Bytes& b) {
         b.resize(kRecord);
         PutWord(b, 6, 1);
       },
       {{1, kRecord, "no header record"}, {2, 2 * kRecord, "no printer record"}}},
      {"no printer",
       [](Bytes& b) {
         b.resize(2 * kRecord);
         PutWord(b, 6, 2);
       },
       {{1, kRecord + 46, "the file holds no printer"}, {2, 2 * kRecord, "no printer record"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = GoodCatalogue();
    c.damage(file);
    const std::vector<CatalogueProblem> found = catalogue::CheckCatalogue(file);
    ASSERT_EQ(found.size(), c.problems.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].record, c.problems[i].record) << found[i].what;
      EXPECT_EQ(found[i].offset, c.problems[i].offset) << found[i].what;
      EXPECT_NE(found[i].what.find(c.problems[i].words), std::string::npos) << found[i].what;
    }
  }
}

// A file an earlier version let grow to record 32767: its count no longer
// fits the header's word, and the record past the last is named.
TEST(CatalogueCheck, ARecordPastTheLastACatalogueHoldsIsReported) {
  Bytes file = GoodCatalogue();
  const Bytes printer(file.begin() + 3 * kRecord, file.end());
  while (file.size() < 32768 * kRecord) file.insert(file.end(), printer.begin(), printer.end());
  PutWord(file, 6, -32768);
  const std::vector<CatalogueProblem> found = catalogue::CheckCatalogue(file);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].what, "the header counts -32768 records; the file holds 32768");
  EXPECT_EQ(found[1].record, 32767);
  EXPECT_EQ(found[1].offset, 32767 * kRecord);
  EXPECT_EQ(found[1].what,
            "record 32767 lies past 32766, the last record a catalogue holds (32765 printers)");
  file.resize(32767 * kRecord);
  PutWord(file, 6, 32767);
  EXPECT_TRUE(catalogue::CheckCatalogue(file).empty());
}

}  // namespace
