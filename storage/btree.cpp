#include "storage/btree.h"

#include <algorithm>

#include "platform/machine.h"
#include "storage/fileaccess.h"
#include "storage/pagecache.h"

namespace storage {
namespace {

constexpr int16_t kReadError = 100;
constexpr int kSplitKeep = 32;  // items that stay in a page that splits

// Child pointers that lead deeper than a tree can grow: the file was changed
// under us.
void ReportDamagedTree() {
  GuardedCall([] { return kReadError; });
}

enum class Step { kDone, kCarry, kFailed };

// Places `carried` after item r of a full page, moves the middle of the 65
// items up into `carried` and the last 32 into the new page `right`.
void SplitPage(IndexPage& page, int r, IndexPage& right, int16_t rightNumber, IndexItem& carried) {
  std::array<IndexItem, kPageItems + 1> all;
  std::copy(page.items.begin(), page.items.begin() + r, all.begin());
  all[static_cast<size_t>(r)] = carried;
  std::copy(page.items.begin() + r, page.items.end(), all.begin() + r + 1);

  const IndexItem middle = all[kSplitKeep];
  std::copy(all.begin(), all.begin() + kSplitKeep, page.items.begin());
  std::fill(page.items.begin() + kSplitKeep, page.items.end(), IndexItem{});
  std::copy(all.begin() + kSplitKeep + 1, all.end(), right.items.begin());
  page.count = kSplitKeep;
  right.count = kSplitKeep;
  right.LeftChild = middle.Child;
  carried = middle;
  carried.Child = rightNumber;
}

// Inserts `item` into the subtree of page p. kCarry: p split (or p is 0, below
// a leaf) and `carried` goes into the level above.
Step InsertStep(IndexFile& handle, int16_t p, const IndexItem& item, int level,
                IndexItem& carried) {
  if (p == 0) {
    carried = item;
    carried.Child = 0;
    return Step::kCarry;
  }
  if (level >= kMaxTreeLevels) {
    ReportDamagedTree();
    return Step::kFailed;
  }
  IndexPage* page = GetPage(handle, p);
  if (page == nullptr) return Step::kFailed;

  int left = 1;
  int right = page->count;
  while (left <= right) {
    const int middle = (left + right) / 2;
    const IndexItem& probe = page->Item(middle);
    const int c = CompareKeys(item.Key.View(), probe.Key.View(), item.DataRef, probe.DataRef,
                              handle.AllowDuplicates);
    if (c <= 0) right = middle - 1;
    if (c >= 0) left = middle + 1;
  }
  if (left - right > 1) {
    recordFiles.ResultOk = false;  // an equal item is there already
    return Step::kDone;
  }
  const int r = right;  // the new item belongs after item r
  const int16_t below = r == 0 ? page->LeftChild : page->Item(r).Child;

  IndexItem up;
  const Step step = InsertStep(handle, below, item, level + 1, up);
  if (step != Step::kCarry) return step;

  // The lower levels may have pushed this page out of the cache.
  page = GetPage(handle, p);
  if (page == nullptr) return Step::kFailed;
  if (page->count < kPageItems) {
    std::copy_backward(page->items.begin() + r, page->items.begin() + page->count,
                       page->items.begin() + page->count + 1);
    page->Item(r + 1) = up;
    ++page->count;
    MarkDirty(page);
    return Step::kDone;
  }
  int16_t right_number = 0;
  IndexPage* right_page = NewPage(handle, right_number);
  if (right_page == nullptr) return Step::kFailed;
  SplitPage(*page, r, *right_page, right_number, up);
  MarkDirty(right_page);
  MarkDirty(page);
  carried = up;
  return Step::kCarry;
}

void EndWalk(IndexFile& handle) {
  handle.WalkDepth = 0;
  recordFiles.ResultOk = false;
}

}  // namespace

IndexFile::~IndexFile() {
  DropPages(records);
  // An index left open by an abandoned run is of no further use; its handle
  // goes back without writing anything.
  if (records.file != platform::kNoHandle) platform::dos().Close(records.file);
}

void CreateIndex(IndexFile& handle, const std::string& name, int keyLength, int duplicates) {
  // Pages still cached from an earlier file of this handle are of no use now.
  DropPages(handle.records);
  const bool valid = keyLength >= 1 && keyLength <= kMaxKeyLength;
  CreateRecordFile(handle.records, name, valid ? IndexRecordLength(keyLength) : 0);
  if (!valid) {
    // The creation has failed with error 1; the handle stays safe to use.
    keyLength = std::clamp(keyLength, 1, kMaxKeyLength);
  }
  handle.AllowDuplicates = duplicates != 0;
  handle.KeyLength = static_cast<int16_t>(keyLength);
  handle.Root = 0;
  handle.WalkDepth = 0;
}

void AddKey(IndexFile& handle, int16_t dataRef, std::string_view key) {
  IndexItem item;
  item.DataRef = dataRef;
  item.Key.Assign(key.substr(0, static_cast<size_t>(handle.KeyLength)));
  recordFiles.ResultOk = true;

  IndexItem carried;
  Step step = InsertStep(handle, handle.Root, item, 0, carried);
  if (step == Step::kCarry) {
    // The tree grows by one level.
    int16_t new_root = 0;
    IndexPage* root = NewPage(handle, new_root);
    if (root == nullptr) {
      step = Step::kFailed;
    } else {
      root->count = 1;
      root->LeftChild = handle.Root;
      root->Item(1) = carried;
      MarkDirty(root);
      handle.Root = new_root;
    }
  }
  if (step == Step::kFailed) recordFiles.ResultOk = false;
  handle.WalkDepth = 0;
}

void AddKey(IndexFile& handle, int16_t dataRef, std::string& key) {
  if (key.size() > static_cast<size_t>(handle.KeyLength)) {
    key.resize(static_cast<size_t>(handle.KeyLength));
  }
  AddKey(handle, dataRef, std::string_view(key));
}

void ClearWalk(IndexFile& handle) {
  handle.WalkDepth = 0;
}

void NextKey(IndexFile& handle, int16_t& dataRef, IndexKey& key) {
  IndexPage* page = nullptr;
  int16_t n = handle.Root;
  if (handle.WalkDepth != 0) {
    const WalkEntry& last = handle.WalkPath[static_cast<size_t>(handle.WalkDepth - 1)];
    page = GetPage(handle, last.page);
    if (page == nullptr) return EndWalk(handle);
    n = last.position == 0 ? page->LeftChild : page->Item(last.position).Child;
  }
  // Down to the leftmost leaf below n.
  while (n != 0) {
    if (handle.WalkDepth >= kMaxTreeLevels) {
      ReportDamagedTree();
      return EndWalk(handle);
    }
    handle.WalkPath[static_cast<size_t>(handle.WalkDepth++)] = {n, 0};
    page = GetPage(handle, n);
    if (page == nullptr) return EndWalk(handle);
    n = page->LeftChild;
  }
  if (handle.WalkDepth == 0) return EndWalk(handle);

  // Up past the pages whose items have all been delivered.
  WalkEntry* entry = &handle.WalkPath[static_cast<size_t>(handle.WalkDepth - 1)];
  while (handle.WalkDepth > 1 && entry->position >= page->count) {
    --handle.WalkDepth;
    entry = &handle.WalkPath[static_cast<size_t>(handle.WalkDepth - 1)];
    page = GetPage(handle, entry->page);
    if (page == nullptr) return EndWalk(handle);
  }
  if (entry->position >= page->count) return EndWalk(handle);

  ++entry->position;
  const IndexItem& item = page->Item(entry->position);
  dataRef = item.DataRef;
  key = item.Key;
  recordFiles.ResultOk = true;
}

void CloseIndex(IndexFile& handle) {
  int16_t page_error = 0;
  const bool pages_written = FlushPages(handle, page_error);
  handle.records.IndexRoot = handle.Root;
  CloseRecordFile(handle.records);
  if (!pages_written && io.IoOk) {
    // A page that never reached the disk must not pass for a good close.
    io.Status = CallStatus::kAbort;
    io.IoOk = false;
    io.LastError = page_error;
  }
}

}  // namespace storage
