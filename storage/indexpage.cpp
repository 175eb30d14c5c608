#include "storage/indexpage.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

namespace storage {

void PackPage(const IndexPage& page, int keyLength, uint8_t* record) {
  const int slot_bytes = keyLength + kItemHeadBytes;
  std::memset(record, 0, static_cast<size_t>(IndexRecordLength(keyLength)));
  record[0] = page.count;
  platform::WriteLe16(record + 1, page.LeftChild);
  const int used = std::min<int>(page.count, kPageItems);
  for (int i = 1; i <= used; ++i) {
    const IndexItem& item = page.Item(i);
    uint8_t* slot = record + kPageHeadBytes + (i - 1) * slot_bytes;
    platform::WriteLe16(slot, item.DataRef);
    platform::WriteLe16(slot + 2, item.Child);
    const size_t length = std::min<size_t>(item.Key.Size(), static_cast<size_t>(keyLength));
    slot[4] = static_cast<uint8_t>(length);
    std::memcpy(slot + kItemHeadBytes, item.Key.chars.data(), length);
  }
}

bool UnpackPage(const uint8_t* record, int keyLength, IndexPage& page) {
  const int slot_bytes = keyLength + kItemHeadBytes;
  if (record[0] > kPageItems) return false;
  page = IndexPage{};
  page.count = record[0];
  page.LeftChild = platform::ReadLe16(record + 1);
  for (int i = 1; i <= page.count; ++i) {
    const uint8_t* slot = record + kPageHeadBytes + (i - 1) * slot_bytes;
    IndexItem& item = page.Item(i);
    item.DataRef = platform::ReadLe16(slot);
    item.Child = platform::ReadLe16(slot + 2);
    // A length byte is not trusted past the slot's room.
    const size_t length = std::min<size_t>(slot[4], static_cast<size_t>(keyLength));
    item.Key.Assign(std::string_view(reinterpret_cast<const char*>(slot + kItemHeadBytes), length));
  }
  return true;
}

int CompareKeys(std::string_view k1, std::string_view k2, int16_t r1, int16_t r2, bool duplicates) {
  const size_t common = std::min(k1.size(), k2.size());
  for (size_t i = 0; i < common; ++i) {
    const auto c1 = static_cast<uint8_t>(k1[i]);
    const auto c2 = static_cast<uint8_t>(k2[i]);
    if (c1 != c2) return c1 < c2 ? -1 : 1;
  }
  if (k1.size() != k2.size()) return k1.size() < k2.size() ? -1 : 1;
  // Computed in int: the 16-bit difference could wrap and invert the order.
  return duplicates ? int{r1} - int{r2} : 0;
}

}  // namespace storage
