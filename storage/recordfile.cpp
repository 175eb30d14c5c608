#include "storage/recordfile.h"

#include <algorithm>
#include <string>

#include "platform/little_endian.h"
#include "platform/machine.h"
#include "storage/fileaccess.h"

namespace storage {

RecordFileState recordFiles;

namespace {

using platform::dos;
namespace dos_error = platform::dos_error;

constexpr int kInvalidFunction = 1;

bool ValidLength(int recordLength) {
  return recordLength >= kMinRecordLength && recordLength <= kMaxRecordLength;
}

uint32_t RecordOffset(const RecordFile& handle, int16_t n) {
  return static_cast<uint32_t>(n) * static_cast<uint32_t>(handle.RecordLength);
}

// Position at record n and read exactly one record; a record that does not lie
// wholly inside the file is a read error.
int ReadOneRecord(const RecordFile& handle, int16_t n, void* buffer) {
  if (handle.file == platform::kNoHandle) return dos_error::kFileNotOpen;
  if (n < 0) return dos_error::kReadError;
  if (int err = dos().Seek(handle.file, RecordOffset(handle, n))) return err;
  size_t got = 0;
  const auto length = static_cast<size_t>(handle.RecordLength);
  if (int err = dos().Read(handle.file, buffer, length, &got)) return err;
  if (got == length) return dos_error::kOk;
  NoteFailure("read", handle.name, "record " + std::to_string(n) + " lies beyond the file's end");
  return dos_error::kReadError;
}

int WriteBytesAt(const RecordFile& handle, uint32_t offset, const void* data, size_t count) {
  if (handle.file == platform::kNoHandle) return dos_error::kFileNotOpen;
  if (int err = dos().Seek(handle.file, offset)) return err;
  return dos().Write(handle.file, data, count);
}

void EncodeHeader(const RecordFile& handle, uint8_t* out) {
  platform::WriteLe16(out + 0, handle.FreeHead);
  platform::WriteLe16(out + 2, handle.FreeCount);
  platform::WriteLe16(out + 4, handle.IndexRoot);
  platform::WriteLe16(out + 6, handle.StoredCount);
}

void DecodeHeader(RecordFile& handle, const uint8_t* in) {
  handle.FreeHead = platform::ReadLe16(in + 0);
  handle.FreeCount = platform::ReadLe16(in + 2);
  handle.IndexRoot = platform::ReadLe16(in + 4);
  handle.StoredCount = platform::ReadLe16(in + 6);
}

void Bind(RecordFile& handle, const std::string& name, int recordLength) {
  handle.name = name;
  handle.RecordLength = recordLength;
  handle.FreeHead = kNoRecord;
  handle.FreeCount = 0;
  handle.IndexRoot = 0;
  handle.StoredCount = 0;
  handle.RecordCount = 0;
  handle.chainTaken.clear();
}

// A chain head worth following: a data record inside the file, not handed out
// before. Anything else is a damaged chain.
bool UsableChainHead(const RecordFile& handle) {
  const int16_t head = handle.FreeHead;
  if (head < 1 || head >= handle.RecordCount) return false;
  return handle.chainTaken.empty() || !handle.chainTaken[static_cast<size_t>(head)];
}

}  // namespace

void CreateRecordFile(RecordFile& handle, const std::string& name, int recordLength) {
  ResetIoStatus();
  Bind(handle, name, recordLength);
  io.Status = CallStatus::kGood;
  GuardedCall([&] {
    if (!ValidLength(recordLength)) return kInvalidFunction;
    return dos().Create(name, &handle.file);
  });
  if (io.Status != CallStatus::kGood) return;

  // A fresh header; the rest of record 0 is zero.
  auto& scratch = recordFiles.ScratchRecord;
  scratch.fill(0);
  EncodeHeader(handle, scratch.data());
  WriteRecord(handle, 0, scratch.data());
  handle.RecordCount = 1;
  recordFiles.ResultOk = true;
}

void OpenRecordFile(RecordFile& handle, const std::string& name, int recordLength) {
  ResetIoStatus();
  Bind(handle, name, recordLength);
  GuardedCall([&] {
    if (!ValidLength(recordLength)) return kInvalidFunction;
    // A program finds its record files in their folder: only a regular file
    // is one, and nothing else there (a FIFO) is waited on.
    return dos().OpenFound(name, platform::OpenMode::kReadWrite, &handle.file);
  });
  if (io.Status != CallStatus::kGood) return;

  auto& scratch = recordFiles.ScratchRecord;
  ReadRecord(handle, 0, scratch.data());
  // After a failed header read the handle keeps the empty header of Bind.
  if (io.IoOk) DecodeHeader(handle, scratch.data());

  // The count comes from the length, not from StoredCount: a file that was never
  // closed still counts right. Partial records do not count.
  // The header read's outcome stays in IoStatus when it failed.
  uint32_t size = 0;
  auto query_size = [&] { return dos().FileSize(handle.file, &size); };
  if (io.IoOk) {
    GuardedCall(query_size);
  } else {
    query_size();
  }
  const uint32_t whole = size / static_cast<uint32_t>(recordLength);
  handle.RecordCount = static_cast<int32_t>(std::min<uint32_t>(whole, kMaxRecords));
  recordFiles.ResultOk = true;
}

void CloseRecordFile(RecordFile& handle) {
  handle.StoredCount = static_cast<int16_t>(handle.RecordCount);
  // Only the 8 header bytes are written: the rest of record 0 keeps whatever the
  // file holds there.
  uint8_t header[kRecordHeaderBytes];
  EncodeHeader(handle, header);
  GuardedCall([&] { return WriteBytesAt(handle, 0, header, sizeof header); });
  if (io.Status != CallStatus::kGood) return;
  GuardedCall([&] {
    if (handle.file == platform::kNoHandle) return dos_error::kFileNotOpen;
    return dos().Close(handle.file);
  });
  if (io.Status == CallStatus::kGood) handle.file = platform::kNoHandle;
}

void ReadRecord(RecordFile& handle, int16_t n, void* buffer) {
  GuardedCall([&] { return ReadOneRecord(handle, n, buffer); });
}

void WriteRecord(RecordFile& handle, int16_t n, const void* buffer) {
  GuardedCall([&] {
    if (n < 0) return dos_error::kSeekError;
    return WriteBytesAt(handle, RecordOffset(handle, n), buffer,
                        static_cast<size_t>(handle.RecordLength));
  });
}

int16_t AllocateRecord(RecordFile& handle) {
  if (handle.FreeHead != kNoRecord && !UsableChainHead(handle)) {
    // Following a damaged chain would hand out the header or a record in use;
    // the file grows instead and the stale free records stay unused.
    handle.FreeHead = kNoRecord;
    handle.FreeCount = 0;
  }
  if (handle.FreeHead == kNoRecord) {
    // Never record 0, even after a header that could not be read.
    if (handle.RecordCount < 1) handle.RecordCount = 1;
    if (handle.RecordCount >= kMaxRecords) {
      // No 16-bit record number is left: as good as a full disk.
      GuardedCall([&] {
        NoteFailure("grow", handle.name, "it holds as many records as a file can");
        return dos_error::kWriteError;
      });
      return kNoRecord;
    }
    return static_cast<int16_t>(handle.RecordCount++);
  }

  const int16_t n = handle.FreeHead;
  auto& scratch = recordFiles.ScratchRecord;
  ReadRecord(handle, n, scratch.data());
  if (!io.IoOk) return kNoRecord;  // the chain stays as it was
  if (handle.chainTaken.empty()) handle.chainTaken.resize(kMaxRecords, false);
  handle.chainTaken[static_cast<size_t>(n)] = true;
  handle.FreeHead = platform::ReadLe16(scratch.data());
  handle.FreeCount = static_cast<int16_t>(handle.FreeCount - 1);
  return n;
}

void AddRecord(RecordFile& handle, int16_t& n, const void* data) {
  n = AllocateRecord(handle);
  if (n == kNoRecord) return;
  WriteRecord(handle, n, data);
}

int32_t RecordCount(const RecordFile& handle) {
  return handle.RecordCount;
}

bool RecordFileFull(const RecordFile& handle) {
  return !UsableChainHead(handle) && handle.RecordCount >= kMaxRecords;
}

}  // namespace storage
