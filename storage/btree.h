#pragma once
// The B-tree index: keys of up to 51 characters, each with a data reference,
// kept in pages of up to 64 items in a record file and walked in ascending
// order. Pages go through the shared page cache.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"
#include "storage/indexpage.h"
#include "storage/pagecache.h"
#include "storage/recordfile.h"

namespace storage {

// With 16-bit page numbers the tree never grows past four levels.
inline constexpr int kMaxTreeLevels = 4;

struct WalkEntry {
  int16_t page = 0;
  int16_t position = 0;  // items of the page already delivered
};

struct IndexFile {
  RecordFile records;  // the file itself; IndexRoot is stored at close
  bool AllowDuplicates = false;
  int16_t KeyLength = 0;
  int16_t Root = 0;  // 0: empty index
  int16_t WalkDepth = 0;
  std::array<WalkEntry, kMaxTreeLevels> WalkPath{};

  IndexFile() = default;
  // The page cache knows the pages by the address of records.
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile();
};

// keyLength must be 1 to 51; another length fails the file's creation (DOS
// error 1) and is held as the nearest allowed one.
void CreateIndex(IndexFile& handle, const std::string& name, int keyLength, int duplicates);
// Adds (dataRef, key), the key cut to KeyLength; ResultOk false when refused as
// a duplicate or not added because of a file error (IoOk false).
void AddKey(IndexFile& handle, int16_t dataRef, std::string_view key);
// These cut the caller's key to the index's KeyLength too, as it is stored.
void AddKey(IndexFile& handle, int16_t dataRef, std::string& key);
template <size_t N>
void AddKey(IndexFile& handle, int16_t dataRef, platform::CountedString<N>& key) {
  if (key.length > handle.KeyLength) key.length = static_cast<uint8_t>(handle.KeyLength);
  AddKey(handle, dataRef, key.View());
}
void ClearWalk(IndexFile& handle);
// The next item in ascending order, ResultOk true; at the end ResultOk false
// and both out-parameters untouched. The walk after the end starts again.
void NextKey(IndexFile& handle, int16_t& dataRef, IndexKey& key);
void CloseIndex(IndexFile& handle);

// The index's pages in the page cache.
inline IndexPage* GetPage(IndexFile& handle, int16_t p) {
  return GetPage(handle.records, handle.KeyLength, p);
}
inline IndexPage* NewPage(IndexFile& handle, int16_t& pageNumber) {
  return NewPage(handle.records, handle.KeyLength, pageNumber);
}
inline bool FlushPages(IndexFile& handle, int16_t& firstError) {
  return FlushPages(handle.records, firstError);
}

}  // namespace storage
