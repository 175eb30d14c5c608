#pragma once
// Record files: fixed-length records addressed by number, record 0 a header
// with the free chain and, for index files, the root of the tree.
//
// Layout on disk (little-endian): record n starts at byte n * RecordLength.
// Record 0 begins with FreeHead, FreeCount, IndexRoot and StoredCount, 16 bits
// each; the rest of it has no meaning. A record on the free chain begins with
// the number of the next one, -1 in the last.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace storage {

inline constexpr int kRecordHeaderBytes = 8;
inline constexpr int kMinRecordLength = kRecordHeaderBytes;
inline constexpr int kScratchRecordBytes = 3594;
inline constexpr int kMaxRecordLength = kScratchRecordBytes;
inline constexpr int16_t kNoRecord = -1;
// The count of records, record 0 included, is a signed 16-bit word in the
// header (StoredCount) and in every program that reads the file: a file holds
// at most 32767 records, numbered 0 to 32766. Record 32767 would make the
// count 32768, which such a word cannot hold.
inline constexpr int32_t kMaxRecords = 32767;

struct RecordFile {
  platform::FileHandle file = platform::kNoHandle;
  std::string name;
  int RecordLength = 0;
  // Copy of the header; reaches the disk only through CloseRecordFile.
  int16_t FreeHead = kNoRecord;
  int16_t FreeCount = 0;
  int16_t IndexRoot = 0;
  int16_t StoredCount = 0;
  // Records in the file, record 0 included: the number the file grows by next.
  int32_t RecordCount = 0;
  // Free records handed out since the file was opened; a chain that comes back
  // to one of them is broken and is not followed.
  std::vector<bool> chainTaken;
};

struct RecordFileState {
  std::array<uint8_t, kScratchRecordBytes> ScratchRecord{};
  bool ResultOk = false;
};

extern RecordFileState recordFiles;

// The record length must lie in kMinRecordLength..kMaxRecordLength; any other
// ends in DOS error 1 (invalid function) through the guarded call.
void CreateRecordFile(RecordFile& handle, const std::string& name, int recordLength);
void OpenRecordFile(RecordFile& handle, const std::string& name, int recordLength);
void CloseRecordFile(RecordFile& handle);
// buffer holds RecordLength bytes.
void ReadRecord(RecordFile& handle, int16_t n, void* buffer);
void WriteRecord(RecordFile& handle, int16_t n, const void* buffer);
// The number for a new record: the head of the free chain, else the end of the
// file. kNoRecord when none can be given (IoOk tells why).
int16_t AllocateRecord(RecordFile& handle);
void AddRecord(RecordFile& handle, int16_t& n, const void* data);
int32_t RecordCount(const RecordFile& handle);
// Whether AllocateRecord has no number left to give: no usable free record
// and the file at kMaxRecords.
bool RecordFileFull(const RecordFile& handle);

}  // namespace storage
