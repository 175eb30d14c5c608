#include "storage/recordfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "storage/fileaccess.h"
#include "storage_fixture.h"

namespace storage::testing {
namespace {

using platform::sim::DosCall;

constexpr int kLength = 162;

class RecordFileTest : public StorageTest {
 protected:
  static Bytes Record(uint8_t fill) { return Bytes(kLength, fill); }

  // A file of `records` records of kLength bytes, record n filled with n,
  // with the given header.
  void MakeFile(const std::string& name, int records, int16_t freeHead, int16_t freeCount) {
    Bytes bytes;
    for (int n = 0; n < records; ++n) {
      Bytes record = Record(static_cast<uint8_t>(n));
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    SetWord(bytes, 0, freeHead);
    SetWord(bytes, 2, freeCount);
    SetWord(bytes, 4, 0);
    SetWord(bytes, 6, static_cast<int16_t>(records));
    WriteFile(name, bytes);
  }

  // Links record n of a file made by MakeFile to `next` on the free chain.
  void Chain(const std::string& name, int n, int16_t next) {
    Bytes bytes = FileBytes(name);
    SetWord(bytes, static_cast<size_t>(n) * kLength, next);
    WriteFile(name, bytes);
  }

  void Add(RecordFile& file, int16_t expected) {
    int16_t n = 0;
    Bytes data = Record(0xA0);
    AddRecord(file, n, data.data());
    EXPECT_EQ(n, expected);
    EXPECT_TRUE(io.IoOk);
  }
};

TEST_F(RecordFileTest, ANewFileIsOneHeaderRecordAndGrowsFromRecord1) {
  RecordFile file;
  recordFiles.ResultOk = false;
  CreateRecordFile(file, Path("movie.cfg"), kLength);
  EXPECT_TRUE(io.IoOk);
  EXPECT_TRUE(recordFiles.ResultOk);
  EXPECT_EQ(RecordCount(file), 1);

  Bytes expected(kLength, 0);
  SetWord(expected, 0, -1);
  EXPECT_EQ(FileBytes("movie.cfg"), expected);

  Add(file, 1);
  Add(file, 2);
  Bytes data = Record(0x55);
  WriteRecord(file, 1, data.data());  // overwrite in place
  CloseRecordFile(file);
  EXPECT_TRUE(io.IoOk);
  EXPECT_EQ(file.file, platform::kNoHandle);

  Bytes bytes = FileBytes("movie.cfg");
  ASSERT_EQ(bytes.size(), 3u * kLength);
  // FreeHead -1, FreeCount 0, IndexRoot 0, StoredCount 3; the rest of record 0 zero.
  const Bytes header{0xFF, 0xFF, 0, 0, 0, 0, 3, 0};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), header);
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + kLength), Bytes(kLength - 8, 0));
  EXPECT_EQ(Bytes(bytes.begin() + kLength, bytes.begin() + 2 * kLength), Record(0x55));
  EXPECT_EQ(Bytes(bytes.begin() + 2 * kLength, bytes.end()), Record(0xA0));
}

TEST_F(RecordFileTest, CreateEmptiesAnExistingFile) {
  MakeFile("movie.cfg", 5, -1, 0);
  RecordFile file;
  CreateRecordFile(file, Path("movie.cfg"), kLength);
  EXPECT_EQ(FileBytes("movie.cfg").size(), static_cast<size_t>(kLength));
  EXPECT_EQ(RecordCount(file), 1);
  CloseRecordFile(file);
}

TEST_F(RecordFileTest, OpenLoadsTheHeaderAndCountsWholeRecordsFromTheLength) {
  MakeFile("movie.cfg", 5, -1, 0);
  Bytes bytes = FileBytes("movie.cfg");
  SetWord(bytes, 4, 77);                           // an index root
  SetWord(bytes, 6, 2);                            // a StoredCount that lies
  bytes.resize(bytes.size() + kLength / 2, 0xEE);  // and half a record more
  WriteFile("movie.cfg", bytes);

  RecordFile file;
  OpenRecordFile(file, Path("movie.cfg"), kLength);
  EXPECT_TRUE(io.IoOk);
  EXPECT_TRUE(recordFiles.ResultOk);
  EXPECT_EQ(RecordCount(file), 5);
  EXPECT_EQ(file.FreeHead, -1);
  EXPECT_EQ(file.IndexRoot, 77);
  EXPECT_EQ(file.StoredCount, 2);

  Bytes record(kLength);
  ReadRecord(file, 4, record.data());
  EXPECT_TRUE(io.IoOk);
  EXPECT_EQ(record, Record(4));

  // The partial record, and the record at RecordCount, are past the end.
  QuietErrors();
  ReadRecord(file, 5, record.data());
  EXPECT_EQ(io.Status, CallStatus::kAbort);
  EXPECT_EQ(io.LastError, 100);
  ReadRecord(file, -3, record.data());
  EXPECT_EQ(io.LastError, 100);

  // Closing rewrites the header only: StoredCount now equals RecordCount, the
  // rest of record 0 and the partial record stay as they were.
  CloseRecordFile(file);
  EXPECT_TRUE(io.IoOk);
  Bytes after = FileBytes("movie.cfg");
  SetWord(bytes, 6, 5);
  EXPECT_EQ(after, bytes);
}

TEST_F(RecordFileTest, TheFreeChainIsUsedUpBeforeTheFileGrows) {
  MakeFile("chain.dat", 10, 7, 2);
  Chain("chain.dat", 7, 3);
  Chain("chain.dat", 3, -1);
  RecordFile file;
  OpenRecordFile(file, Path("chain.dat"), kLength);
  ASSERT_TRUE(io.IoOk);

  Add(file, 7);
  EXPECT_EQ(file.FreeHead, 3);
  EXPECT_EQ(file.FreeCount, 1);
  EXPECT_EQ(RecordCount(file), 10);
  Add(file, 3);
  EXPECT_EQ(file.FreeHead, -1);
  EXPECT_EQ(file.FreeCount, 0);
  Add(file, 10);
  Add(file, 11);
  EXPECT_EQ(RecordCount(file), 12);
  CloseRecordFile(file);

  const Bytes bytes = FileBytes("chain.dat");
  ASSERT_EQ(bytes.size(), 12u * kLength);
  const Bytes header{0xFF, 0xFF, 0, 0, 0, 0, 12, 0};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), header);
  for (int n : {3, 7, 10, 11}) {
    EXPECT_EQ(Bytes(bytes.begin() + n * kLength, bytes.begin() + (n + 1) * kLength), Record(0xA0))
        << "record " << n;
  }
}

TEST_F(RecordFileTest, ADamagedChainIsLeftAndTheFileGrows) {
  struct Case {
    const char* what;
    int16_t head;
    int16_t next;  // what the head record links to
    std::vector<int16_t> expected;
  } cases[] = {
      {"head on the header record", 0, -1, {6, 7}},
      {"head past the end", 40, -1, {6, 7}},
      {"negative head", -9, -1, {6, 7}},
      {"record linked to itself", 4, 4, {4, 6, 7}},
      {"link into the header", 4, 0, {4, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("chain.dat", 6, c.head, 3);
    if (c.head > 0 && c.head < 6) Chain("chain.dat", c.head, c.next);
    RecordFile file;
    OpenRecordFile(file, Path("chain.dat"), kLength);
    for (int16_t n : c.expected) Add(file, n);
    CloseRecordFile(file);
    EXPECT_EQ(WordAt(FileBytes("chain.dat"), 0), -1);
  }
}

TEST_F(RecordFileTest, TwoAddsOnAnEmptyChainExtendTheFile) {
  MakeFile("movie.cfg", 5, -1, 0);
  RecordFile file;
  OpenRecordFile(file, Path("movie.cfg"), kLength);
  Add(file, 5);
  Add(file, 6);
  EXPECT_EQ(RecordCount(file), 7);
  CloseRecordFile(file);
}

TEST_F(RecordFileTest, NamesAreWholeLinuxPaths) {
  const std::string deep = "a-folder-name-that-is-long/and-another-long-folder-name/";
  fs::create_directories(dir / deep);
  const std::string name = deep + "a-configuration-file-name.cfg";
  RecordFile file;
  CreateRecordFile(file, Path(name), kLength);
  CloseRecordFile(file);
  EXPECT_TRUE(io.IoOk);
  EXPECT_GT(Path(name).size(), 64u);
  EXPECT_EQ(FileBytes(name).size(), static_cast<size_t>(kLength));
}

TEST_F(RecordFileTest, FailedStepsEndTheOperationWithTheirError) {
  QuietErrors();
  RecordFile file;

  // The header write fails: the operation still completes its bookkeeping.
  recordFiles.ResultOk = false;
  sim->InjectError(DosCall::kWrite, 162);
  CreateRecordFile(file, Path("a.cfg"), kLength);
  EXPECT_TRUE(recordFiles.ResultOk);
  EXPECT_EQ(io.LastError, 162);
  EXPECT_EQ(RecordCount(file), 1);

  // A close whose header write fails leaves the file open, to be closed again.
  sim->InjectError(DosCall::kWrite, 150);
  CloseRecordFile(file);
  EXPECT_EQ(io.LastError, 150);
  EXPECT_NE(file.file, platform::kNoHandle);
  CloseRecordFile(file);
  EXPECT_TRUE(io.IoOk);
  EXPECT_EQ(file.file, platform::kNoHandle);

  // Operations on a closed handle report a file that is not open.
  Bytes record(kLength);
  ReadRecord(file, 0, record.data());
  EXPECT_EQ(io.LastError, 103);

  // Record lengths outside 8..3594 are refused before any file is touched.
  for (int length : {0, 7, 3595}) {
    CreateRecordFile(file, Path("b.cfg"), length);
    EXPECT_EQ(io.LastError, 1) << length;
    EXPECT_FALSE(fs::exists(dir / "b.cfg"));
  }
}

TEST_F(RecordFileTest, AFailedFreeRecordReadHandsOutNothingAndKeepsTheChain) {
  MakeFile("chain.dat", 10, 7, 1);
  Chain("chain.dat", 7, -1);
  RecordFile file;
  OpenRecordFile(file, Path("chain.dat"), kLength);
  QuietErrors();
  sim->InjectError(DosCall::kRead, 154);
  int16_t n = 0;
  Bytes data = Record(1);
  AddRecord(file, n, data.data());
  EXPECT_EQ(n, kNoRecord);
  EXPECT_EQ(io.LastError, 154);
  EXPECT_EQ(file.FreeHead, 7);
  Add(file, 7);  // the next try takes the same record
}

// The count, record 0 included, is a signed 16-bit word: record 32766 is the
// last, so that the header's count of 32767 still reads back as itself.
TEST_F(RecordFileTest, TheLastRecordNumberIs32766) {
  RecordFile file;
  CreateRecordFile(file, Path("big.dat"), 8);
  file.RecordCount = 32766;
  EXPECT_FALSE(RecordFileFull(file));
  Add(file, 32766);
  EXPECT_TRUE(RecordFileFull(file));
  QuietErrors();
  int16_t n = 0;
  Bytes data(8, 1);
  AddRecord(file, n, data.data());
  EXPECT_EQ(n, kNoRecord);
  EXPECT_EQ(io.LastError, 101);
  CloseRecordFile(file);
  const Bytes bytes = FileBytes("big.dat");
  EXPECT_EQ(bytes.size(), 32767u * 8);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 32767);
}

TEST_F(RecordFileTest, AFullFileWithAFreeRecordIsNotFull) {
  MakeFile("chain.dat", 10, 7, 1);
  Chain("chain.dat", 7, -1);
  RecordFile file;
  OpenRecordFile(file, Path("chain.dat"), kLength);
  file.RecordCount = kMaxRecords;
  EXPECT_FALSE(RecordFileFull(file));
  Add(file, 7);
  EXPECT_TRUE(RecordFileFull(file));
}

}  // namespace
}  // namespace storage::testing
