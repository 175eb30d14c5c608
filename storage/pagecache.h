#pragma once
// Six page buffers shared by every open index file, replaced by least recent
// use. A page is read from disk only on a miss and written only when its slot
// is taken for another page or its file is closed. The cache knows a page by
// the record file that holds it and its record number.

#include <array>
#include <cstdint>

#include "storage/indexpage.h"
#include "storage/recordfile.h"

namespace storage {

inline constexpr int kCacheSlots = 6;

struct CacheSlot {
  IndexPage page;
  RecordFile* owner = nullptr;
  int16_t keyLength = 0;  // of the owner's keys, for writing the page back
  int16_t pageNumber = 0;
  bool dirty = false;
};

struct PageCacheState {
  std::array<CacheSlot, kCacheSlots> slots{};
  // Slot indexes (0-based) from least to most recently used.
  std::array<int, kCacheSlots> UseOrder{0, 1, 2, 3, 4, 5};
  // Page transfers since the cache was emptied, for measurements.
  uint64_t PagesRead = 0;
  uint64_t PagesWritten = 0;
};

extern PageCacheState pageCache;

// Every slot without owner and clean, in slot order.
void EmptyPageCache();
// The page p of the file, whose keys are keyLength long, read on a miss. Valid
// until the next GetPage or NewPage. nullptr when it could not be had (IoOk is
// then false).
IndexPage* GetPage(RecordFile& file, int16_t keyLength, int16_t p);
// A new, empty page for the file; its number in pageNumber.
IndexPage* NewPage(RecordFile& file, int16_t keyLength, int16_t& pageNumber);
void MarkDirty(const IndexPage* page);
// Makes slot s the most recently used.
void TouchSlot(int s);
// Writes the file's changed pages and lets go of all its slots. False when a
// write ended in an abort (its error is in firstError); every page is tried.
bool FlushPages(RecordFile& file, int16_t& firstError);
// Lets go of the file's slots without writing them.
void DropPages(const RecordFile& file);

}  // namespace storage
