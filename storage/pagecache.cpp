#include "storage/pagecache.h"

#include <algorithm>

#include "storage/fileaccess.h"
#include "storage/recordfile.h"

namespace storage {

PageCacheState pageCache;

namespace {

constexpr int16_t kReadError = 100;

bool WriteBack(CacheSlot& slot) {
  auto& scratch = recordFiles.ScratchRecord;
  PackPage(slot.page, slot.keyLength, scratch.data());
  WriteRecord(*slot.owner, slot.pageNumber, scratch.data());
  if (!io.IoOk) return false;
  ++pageCache.PagesWritten;
  slot.dirty = false;
  return true;
}

// The least recently used slot, written back first when changed. -1 when the
// write-back failed: the changed page stays where it is.
int TakeSlot() {
  const int s = pageCache.UseOrder.front();
  CacheSlot& slot = pageCache.slots[static_cast<size_t>(s)];
  if (slot.dirty && slot.owner != nullptr && !WriteBack(slot)) return -1;
  slot.owner = nullptr;
  slot.dirty = false;
  return s;
}

}  // namespace

void EmptyPageCache() {
  for (auto& slot : pageCache.slots) {
    slot.owner = nullptr;
    slot.pageNumber = 0;
    slot.dirty = false;
  }
  for (int s = 0; s < kCacheSlots; ++s) pageCache.UseOrder[static_cast<size_t>(s)] = s;
  pageCache.PagesRead = 0;
  pageCache.PagesWritten = 0;
}

void TouchSlot(int s) {
  auto& order = pageCache.UseOrder;
  auto it = std::find(order.begin(), order.end(), s);
  if (it == order.end()) return;
  std::rotate(it, it + 1, order.end());
}

IndexPage* GetPage(RecordFile& file, int16_t keyLength, int16_t p) {
  for (int s = 0; s < kCacheSlots; ++s) {
    CacheSlot& slot = pageCache.slots[static_cast<size_t>(s)];
    if (slot.owner == &file && slot.pageNumber == p) {
      TouchSlot(s);
      return &slot.page;
    }
  }
  const int s = TakeSlot();
  if (s < 0) return nullptr;
  CacheSlot& slot = pageCache.slots[static_cast<size_t>(s)];
  auto& scratch = recordFiles.ScratchRecord;
  ReadRecord(file, p, scratch.data());
  if (!io.IoOk) return nullptr;
  if (!UnpackPage(scratch.data(), keyLength, slot.page)) {
    // Not a page this index wrote: as bad as unreadable.
    GuardedCall([] { return kReadError; });
    return nullptr;
  }
  ++pageCache.PagesRead;
  slot.owner = &file;
  slot.keyLength = keyLength;
  slot.pageNumber = p;
  slot.dirty = false;
  TouchSlot(s);
  return &slot.page;
}

IndexPage* NewPage(RecordFile& file, int16_t keyLength, int16_t& pageNumber) {
  const int s = TakeSlot();
  if (s < 0) return nullptr;
  pageNumber = AllocateRecord(file);
  if (pageNumber == kNoRecord) return nullptr;
  CacheSlot& slot = pageCache.slots[static_cast<size_t>(s)];
  slot.page = IndexPage{};
  slot.owner = &file;
  slot.keyLength = keyLength;
  slot.pageNumber = pageNumber;
  slot.dirty = false;
  TouchSlot(s);
  return &slot.page;
}

void MarkDirty(const IndexPage* page) {
  for (auto& slot : pageCache.slots) {
    if (&slot.page == page) slot.dirty = true;
  }
}

bool FlushPages(RecordFile& file, int16_t& firstError) {
  bool all_written = true;
  for (auto& slot : pageCache.slots) {
    if (slot.owner != &file) continue;
    if (slot.dirty && !WriteBack(slot) && all_written) {
      all_written = false;
      firstError = io.LastError;
    }
    slot.owner = nullptr;
    slot.dirty = false;
  }
  return all_written;
}

void DropPages(const RecordFile& file) {
  for (auto& slot : pageCache.slots) {
    if (slot.owner != &file) continue;
    slot.owner = nullptr;
    slot.dirty = false;
  }
}

}  // namespace storage
