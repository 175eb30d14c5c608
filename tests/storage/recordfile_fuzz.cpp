// Opens arbitrary bytes as a record file: reads every record, takes new record
// numbers from whatever free chain the header claims, writes and closes.
// The first two bytes choose the record length; the rest is the file.
//
// recordfile runs on the real file system. recordfile_reading (built with
// FB_FUZZ_IN_MEMORY) runs the same reading from a file held in memory, many
// times faster; there the writes fail and end quietly, which the chain's
// numbers do not depend on.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/dos_posix.h"
#include "platform/machine.h"
#include "storage/fileaccess.h"
#include "storage/recordfile.h"
#ifdef FB_FUZZ_IN_MEMORY
#include "song/memory_files.h"
#endif

namespace {

constexpr int kMaxReads = 256;
constexpr int kAdds = 8;

#ifdef FB_FUZZ_IN_MEMORY
// The record file opens for reading and writing; memory files only read.
class MemoryRecordDos : public song::MemoryFiles {
 public:
  int Open(const std::string& path, platform::OpenMode, platform::FileHandle* handle) override {
    return MemoryFiles::Open(path, platform::OpenMode::kRead, handle);
  }
};

MemoryRecordDos& Dos() {
  static MemoryRecordDos dos;
  return dos;
}

const std::string& FilePath() {
  static const std::string path = "records.dat";
  return path;
}

void PlaceFile(const uint8_t* bytes, size_t size) {
  Dos().Add(FilePath(), std::vector<uint8_t>(bytes, bytes + size));
}
#else
platform::host::PosixDos& Dos() {
  static platform::host::PosixDos dos;
  return dos;
}

const std::string& FilePath() {
  static const std::string path = "/tmp/fuzz_recordfile_" + std::to_string(getpid()) + ".dat";
  return path;
}

void PlaceFile(const uint8_t* bytes, size_t size) {
  if (FILE* f = std::fopen(FilePath().c_str(), "wb")) {
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
  }
}
#endif

void Setup() {
  platform::Devices devices;
  devices.dos = &Dos();
  platform::Install(devices);
  storage::InitFileAccess();
  // No one to answer a dialog: every error ends in an abort.
  storage::io.DialogsEnabled = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size < 2) return 0;
  const int length =
      storage::kMinRecordLength +
      (data[0] | data[1] << 8) % (storage::kMaxRecordLength - storage::kMinRecordLength + 1);
  PlaceFile(data + 2, size - 2);

  storage::RecordFile file;
  storage::OpenRecordFile(file, FilePath(), length);
  if (file.file == platform::kNoHandle) return 0;
  std::vector<uint8_t> record(static_cast<size_t>(length));
  for (int32_t n = 0; n < storage::RecordCount(file) && n < kMaxReads; ++n) {
    storage::ReadRecord(file, static_cast<int16_t>(n), record.data());
    if (!storage::io.IoOk) __builtin_trap();  // whole records inside the file must read
  }
  // New numbers never name the header and never repeat.
  std::vector<bool> given(storage::kMaxRecords, false);
  for (int i = 0; i < kAdds; ++i) {
    int16_t n = storage::kNoRecord;
    storage::AddRecord(file, n, record.data());
    if (n == storage::kNoRecord) continue;
    if (n < 1 || given[static_cast<size_t>(n)]) __builtin_trap();
    given[static_cast<size_t>(n)] = true;
  }
  storage::CloseRecordFile(file);
  if (file.file != platform::kNoHandle) platform::dos().Close(file.file);
  return 0;
}
