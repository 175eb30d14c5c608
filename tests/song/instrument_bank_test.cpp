// The instrument bank against banks made by the bank writer.
#include "song/instrument_bank.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/memory_files.h"
#include "tools/bnk_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using namespace song;
using ::testing::ElementsAre;

// Seven names in unsorted order. The second Instrument argument is the 1-based position and comes
// back as values[0], so PIANO1 gives 1. Find reports the data record in insertion order: PIANO1 0,
// ZITHER 4, ORGAN 6.
BankDescription Orchestra() {
  BankDescription b;
  for (const char* name : {"PIANO1", "VIOLIN", "BASS", "FLUTE", "ZITHER", "ABCDEFGHI", "ORGAN"}) {
    b.instruments.push_back(Instrument(name, static_cast<int8_t>(b.instruments.size() + 1)));
  }
  return b;
}

class BankTest : public ::testing::Test {
 protected:
  // The cache is emptied before the bank is closed. Only a bank still holding a handle is closed,
  // since some tests close bank_ themselves.
  void TearDown() override {
    cache_.Empty();
    if (bank_.handle != platform::kNoHandle) CloseBank(bank_);
  }
  // The read log is cleared after opening, so the tests count only the reads of the lookups that
  // follow.
  int Open(const BankDescription& description, const std::string& name = "standard.bnk") {
    dos_.Add(name, WriteBank(description));
    const int r = OpenBank(dos_, name, bank_);
    dos_.ClearReads();
    return r;
  }
  // The data record found for `name`, or -1.
  int Find(const std::string& name) {
    // index is meaningful only when FindInstrument returns true.
    uint16_t index = 0;
    return FindInstrument(name, bank_, &index) ? index : -1;
  }

  // Logs opens and reads, so the tests can check Opened(), Reads() and how many bytes each read
  // got.
  song::MemoryFiles dos_{song::MemoryFiles::Logging::kOpensAndReads};
  InstrumentBank bank_;
  TimbreCache cache_;
};

TEST_F(BankTest, ANameWithoutADotGetsTheBankExtension) {
  dos_.Add("standard.bnk", WriteBank(Orchestra()));
  dos_.Add("mine.bnk", WriteBank(Orchestra()));
  dos_.Add("odd.name", WriteBank(Orchestra()));
  // "mine" has no dot and is opened as mine.bnk. "standard.bnk" and "odd.name" are opened as
  // given. "odd" becomes odd.bnk, which was never added, so it cannot open.
  for (const char* name : {"standard.bnk", "mine", "odd.name"}) {
    InstrumentBank bank;
    EXPECT_EQ(OpenBank(dos_, name, bank), kBankOpen) << name;
    CloseBank(bank);
    EXPECT_EQ(bank.handle, platform::kNoHandle);
  }
  EXPECT_THAT(dos_.Opened(), ElementsAre("standard.bnk", "mine.bnk", "odd.name"));
  InstrumentBank bank;
  EXPECT_EQ(OpenBank(dos_, "odd", bank), kBankCannotOpen);
}

TEST_F(BankTest, WhatIsNotABankIsClosedAgain) {
  BankDescription wrong = Orchestra();
  wrong.signature[5] = 0x5F;
  std::vector<uint8_t> header_cut = WriteBank(Orchestra());
  header_cut.resize(20);
  // Four inputs: a changed signature byte, five short bytes, a header cut to 20 bytes, and an
  // empty file. Each must give kBankNotABank and leave no handle open.
  const std::vector<uint8_t> files[] = {WriteBank(wrong), {0, 1, 0x41, 0x44, 0x4C}, header_cut, {}};
  for (const std::vector<uint8_t>& bytes : files) {
    dos_.Add("x.bnk", bytes);
    EXPECT_EQ(OpenBank(dos_, "x.bnk", bank_), kBankNotABank) << bytes.size() << " bytes";
    EXPECT_EQ(dos_.OpenHandles(), 0);
  }
}

TEST_F(BankTest, TheSearchFindsEveryNameWhateverItsLetterCase) {
  ASSERT_EQ(Open(Orchestra()), kBankOpen);
  EXPECT_EQ(Find("PIANO1"), 0);
  EXPECT_EQ(Find("piano1"), 0);
  EXPECT_EQ(Find("Violin"), 1);
  EXPECT_EQ(Find("BASS"), 2);
  EXPECT_EQ(Find("zither"), 4);
  EXPECT_EQ(Find("ORGAN"), 6);
  // A record name filling all nine bytes has no zero byte.
  EXPECT_EQ(Find("abcdefghi"), 5);
  // A prefix of the nine-byte name and a longer name both miss, so a match needs the same length
  // as well as the same letters.
  EXPECT_EQ(Find("ABCDEFGH"), -1);
  EXPECT_EQ(Find("ABCDEFGHIJ"), -1);
  EXPECT_EQ(Find("PIANO"), -1);
  EXPECT_EQ(Find("PIANO12"), -1);
  EXPECT_EQ(Find(""), -1);
  // One 12-byte read per probe: at most log2(7) + 1 of them.
  dos_.ClearReads();
  Find("ORGAN");
  // Seven sorted records need at most three probes of a binary search. Each probe is a single
  // 12-byte read.
  EXPECT_LE(dos_.Reads().size(), 3u);
  for (const song::ReadRecord& r : dos_.Reads()) EXPECT_EQ(r.count, 12u);
}

// searched and records override the counts written in the header. The search must stay within both
// counts. got equal to 12 shows that each probe read a whole record from the file.
TEST_F(BankTest, ProbesNeverCompareARecordThatWasNotRead) {
  struct Case {
    const char* what;
    std::optional<uint16_t> searched, records;
    const char* name;
    int expected;
    size_t max_reads;
  };
  // Sorted names: ABCDEFGHI BASS FLUTE ORGAN PIANO1 VIOLIN ZITHER.
  const Case cases[] = {
      {"searched count 1: record 0 is the only probe", 1, {}, "ABCDEFGHI", 5, 1},
      {"searched count 1, another name", 1, {}, "BASS", -1, 1},
      {"searched count 0", 0, {}, "BASS", -1, 0},
      {"searched count past the records", 40, {}, "ZITHER", 4, 7},
      {"searched count past the records, absent name", 40, {}, "ZZZ", -1, 7},
      {"record count cuts the list", {}, 3, "FLUTE", 3, 3},
      {"record count cuts the list, name past it", {}, 3, "ZITHER", -1, 3},
  };
  for (const Case& c : cases) {
    BankDescription b = Orchestra();
    b.searched_count = c.searched;
    b.record_count = c.records;
    ASSERT_EQ(Open(b), kBankOpen);
    EXPECT_EQ(Find(c.name), c.expected) << c.what;
    EXPECT_LE(dos_.Reads().size(), c.max_reads) << c.what;
    for (const song::ReadRecord& r : dos_.Reads()) EXPECT_EQ(r.got, 12u) << c.what;
    // Closed here so that the next case's Open can reuse bank_.
    CloseBank(bank_);
  }
}

// 0xC9 and 0x7F both sort after 'Z' when compared as unsigned bytes. Their records are 7 and 8,
// following insertion order. Folding covers only a-z, so 0xE9 does not match 0xC9.
TEST_F(BankTest, NamesOutsidePlainAsciiSortAsUnsignedBytes) {
  BankDescription b = Orchestra();
  b.instruments.push_back(Instrument("\xC9TUDE", 9));
  b.instruments.push_back(Instrument("\x7FLAST", 10));
  ASSERT_EQ(Open(b), kBankOpen);
  EXPECT_EQ(Find("\xC9TUDE"), 7);
  EXPECT_EQ(Find("\x7FLAST"), 8);
  EXPECT_EQ(Find("\xE9TUDE"), -1) << "only a-z fold";
}

// Offsets are not cut to 16 bits: record 6000 lies past 65535 bytes.
TEST_F(BankTest, LargeBanksReachTheirLastRecords) {
  BankDescription b;
  // 6000 zero-padded names sort in the same order as their index. Record 5999 therefore sits past
  // 65535 bytes.
  for (int i = 0; i < 6000; ++i) {
    char name[10];
    std::snprintf(name, sizeof(name), "I%05d", i);
    // i % 100 stays within int8 and is read back as values[0].
    b.instruments.push_back(Instrument(name, static_cast<int8_t>(i % 100)));
  }
  ASSERT_EQ(Open(b), kBankOpen);
  EXPECT_EQ(Find("I05999"), 5999);
  Timbre t;
  ASSERT_EQ(LoadTimbre("I05999", t, bank_), 0);
  EXPECT_EQ(t.values[0], 5999 % 100);
}

TEST_F(BankTest, TimbreValuesAreWidenedWithTheirSign) {
  BankDescription b;
  BankInstrument ins = Instrument("EDGE", 0);
  ins.a = 0x12;
  ins.b = 0x34;
  ins.values[0] = static_cast<int8_t>(0x80);
  ins.values[1] = static_cast<int8_t>(0xFF);
  ins.values[2] = 0x7F;
  ins.values[27] = 5;
  // EDGE is the second record, and looking it up as "edge" also goes through the case fold.
  b.instruments = {Instrument("OTHER", 1), ins};
  ASSERT_EQ(Open(b), kBankOpen);
  Timbre t;
  ASSERT_EQ(LoadTimbre("edge", t, bank_), 0);
  EXPECT_EQ(t.a, 0x12);
  EXPECT_EQ(t.b, 0x34);
  EXPECT_EQ(t.values[0], -128);
  EXPECT_EQ(t.values[1], -1);
  EXPECT_EQ(t.values[2], 127);
  EXPECT_EQ(t.values[27], 5);
  EXPECT_EQ(LoadTimbre("NOSUCH", t, bank_), kTimbreNotInBank);
}

TEST_F(BankTest, ADataRecordPastTheFileIsNotLoaded) {
  std::vector<uint8_t> bytes = WriteBank(Orchestra());
  // Ten bytes fewer leave ORGAN's data record past the end of the file. Its name is still found,
  // but its timbre is not loaded, while ZITHER's is.
  bytes.resize(bytes.size() - 10);  // cuts the last data record (ORGAN)
  dos_.Add("standard.bnk", bytes);
  ASSERT_EQ(OpenBank(dos_, "standard.bnk", bank_), kBankOpen);
  Timbre t;
  EXPECT_EQ(LoadTimbre("ORGAN", t, bank_), kTimbreNotInBank);
  EXPECT_EQ(LoadTimbre("ZITHER", t, bank_), 0);
}

TEST_F(BankTest, TheCacheReadsEachNameOnceAndKeepsTimbresInPlace) {
  ASSERT_EQ(Open(Orchestra()), kBankOpen);
  // The cache is keyed by the exact string. Its nodes keep their addresses as more names are
  // added.
  const Timbre* piano = cache_.Get("PIANO1", &bank_);
  ASSERT_NE(piano, nullptr);
  EXPECT_EQ(piano->values[0], 1);
  const size_t reads = dos_.Reads().size();
  EXPECT_EQ(cache_.Get("PIANO1", &bank_), piano);
  EXPECT_EQ(dos_.Reads().size(), reads) << "a cached name reads nothing";

  // The cache compares names exactly: another spelling is another node.
  const Timbre* lower = cache_.Get("piano1", &bank_);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(lower, piano);
  EXPECT_EQ(lower->values[0], 1);
  EXPECT_EQ(cache_.Count(), 2);

  // A name missing from the bank returns null and adds no node.
  EXPECT_EQ(cache_.Get("CELLO", &bank_), nullptr);
  EXPECT_EQ(cache_.Count(), 2) << "an absent name leaves the cache unchanged";

  // Five more insertions must not move PIANO1's node, because earlier pointers are still compared
  // and read.
  for (const char* name : {"BASS", "FLUTE", "ZITHER", "ORGAN", "VIOLIN"}) cache_.Get(name, &bank_);
  EXPECT_EQ(cache_.Get("PIANO1", &bank_), piano) << "earlier timbres stay where they were";
  EXPECT_EQ(piano->values[0], 1);
  cache_.Empty();
  EXPECT_EQ(cache_.Count(), 0);
}

TEST_F(BankTest, WithoutAnOpenBankNothingIsLoaded) {
  // bank_ was never opened here, so Get finds nothing to load from.
  EXPECT_EQ(cache_.Get("PIANO1", &bank_), nullptr);
}

}  // namespace
}  // namespace songplay::testing
