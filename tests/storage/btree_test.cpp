/*
 * Tests the B-tree index by building indexes with AddKey, walking them with NextKey and then
 * reading the closed file back raw to check its layout. DiskTree parses the file as a header
 * record followed by fixed-size page records and checks the B-tree rules in one recursive pass:
 * each page reached once, leaves at one depth, fill limits, zero padding and keys in strict order.
 * IndexTest wraps that read-back and a full NextKey walk, so most tests compare three views of one
 * index: a std::set or std::map reference, the in-memory walk and the bytes on disk. Other tests
 * drive the shared page cache directly through NewPage, GetPage and MarkDirty to check eviction
 * order, write-back counts and failing writes.
 */
#include "storage/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim.h"
#include "storage/fileaccess.h"
#include "storage/pagecache.h"
#include "storage_fixture.h"

namespace storage::testing {
namespace {

using platform::sim::DosCall;
using Item = std::pair<std::string, int16_t>;  // key, data reference

// An index file read back from disk page by page and checked as a B-tree.
struct DiskTree {
  // Must be set before Check, since the record length and each item's slot width derive from it.
  int keyLength = 0;
  // The whole file: record 0 is the header and records 1 to pages are B-tree pages.
  Bytes bytes;
  int16_t root = 0;
  // Zero means not yet reached; index 0 belongs to the header and always stays zero.
  std::vector<int> levels;  // depth of each page reached, by page number
  // Items appended in the order Walk meets them, which for a correct tree is ascending order.
  std::vector<Item> inOrder;
  int pages = 0;

  size_t RecordLength() const { return static_cast<size_t>(IndexRecordLength(keyLength)); }
  // Page p starts at p times the record length, so page 0 is the header record.
  const uint8_t* Page(int p) const {
    return bytes.data() + static_cast<size_t>(p) * RecordLength();
  }

  // Parses the header, walks from the root, then checks that no page was left unreached and that
  // the collected items strictly ascend; duplicates tells CompareKeys how to treat equal keys.
  void Check(bool duplicates) {
    ASSERT_EQ(bytes.size() % RecordLength(), 0u) << "whole records only";
    // The header takes one record, so a file of n records holds n - 1 pages; for key length 20,
    // two records of 1603 bytes give one page.
    pages = static_cast<int>(bytes.size() / RecordLength()) - 1;
    root = WordAt(bytes, 4);
    EXPECT_EQ(WordAt(bytes, 0), -1) << "no free chain";
    // The stored count includes the header record.
    EXPECT_EQ(WordAt(bytes, 6), pages + 1) << "StoredCount";
    levels.assign(static_cast<size_t>(pages) + 1, 0);
    // An empty index has root 0 and must hold no pages at all.
    if (root == 0) {
      EXPECT_EQ(pages, 0);
      return;
    }
    int leafDepth = -1;
    Walk(root, 1, leafDepth);
    // A page still at depth 0 cannot be reached from the root.
    for (int p = 1; p <= pages; ++p) EXPECT_NE(levels[static_cast<size_t>(p)], 0) << "page " << p;
    for (size_t i = 1; i < inOrder.size(); ++i) {
      const Item& a = inOrder[i - 1];
      const Item& b = inOrder[i];
      // Strictly less: without duplicates no two equal keys may appear, and with duplicates no
      // equal key and reference pair may repeat.
      EXPECT_LT(CompareKeys(a.first, b.first, a.second, b.second, duplicates), 0) << "at " << i;
    }
  }

  // Visits the left child, then each item followed by its child, which gives an in-order
  // traversal; the first leaf found fixes leafDepth and every later leaf must match it. An ASSERT
  // failure returns only from the current Walk call, so the callers carry on with what was
  // collected.
  void Walk(int16_t p, int depth, int& leafDepth) {
    ASSERT_GE(p, 1);
    ASSERT_LE(p, pages);
    // Catches cycles and pages shared by two parents, which would otherwise recurse without end or
    // repeat items.
    ASSERT_EQ(levels[static_cast<size_t>(p)], 0) << "page " << p << " reached twice";
    levels[static_cast<size_t>(p)] = depth;
    const uint8_t* page = Page(p);
    const int count = page[0];
    // Pages other than the root must be at least half full: 32 of the 64 slots.
    EXPECT_GE(count, p == root ? 1 : 32) << "page " << p;
    EXPECT_LE(count, 64);
    // Each slot holds a 2-byte data reference, a 2-byte child page, a length byte and keyLength
    // key bytes; for key length 20 that is 25 bytes, and 3 + 64 * 25 = 1603 matches the record
    // length the tests use.
    const size_t slot = static_cast<size_t>(keyLength) + 5;
    auto item = [&](int i) { return page + 3 + static_cast<size_t>(i - 1) * slot; };
    // Bytes 1 and 2 of a page hold its leftmost child as a little-endian word; zero marks a leaf.
    const int16_t left = static_cast<int16_t>(page[1] | page[2] << 8);
    const bool leaf = left == 0;
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      EXPECT_EQ(depth, leafDepth) << "leaves at one depth";
    } else {
      Walk(left, depth + 1, leafDepth);
    }
    for (int i = 1; i <= count; ++i) {
      const uint8_t* s = item(i);
      // A length above keyLength means a corrupt slot, so this walk stops here.
      const auto length = static_cast<size_t>(s[4]);
      ASSERT_LE(length, static_cast<size_t>(keyLength));
      inOrder.emplace_back(std::string(reinterpret_cast<const char*>(s + 5), length),
                           static_cast<int16_t>(s[0] | s[1] << 8));
      // Key bytes past the stored length must be zero.
      for (size_t k = length; k < static_cast<size_t>(keyLength); ++k) EXPECT_EQ(s[5 + k], 0);
      const int16_t child = static_cast<int16_t>(s[2] | s[3] << 8);
      // A leaf has no child under any item and an inner page has one under every item.
      EXPECT_EQ(child == 0, leaf) << "page " << p << " item " << i;
      if (child != 0) Walk(child, depth + 1, leafDepth);
    }
    // Every byte after the last used slot, to the end of the record, must be zero.
    for (const uint8_t* b = item(count + 1); b < page + RecordLength(); ++b) ASSERT_EQ(*b, 0);
  }
};

class IndexTest : public StorageTest {
 protected:
  // Runs every structural check on the named file and returns the tree so a test can inspect its
  // pages and in-order items.
  DiskTree ReadBack(const std::string& name, int keyLength, bool duplicates) {
    DiskTree tree;
    tree.keyLength = keyLength;
    tree.bytes = FileBytes(name);
    tree.Check(duplicates);
    return tree;
  }

  // Restarts the walk and collects each key with its reference until NextKey reports failure
  // through recordFiles.ResultOk.
  static std::vector<Item> WalkAll(IndexFile& index) {
    std::vector<Item> items;
    ClearWalk(index);
    for (;;) {
      int16_t ref = 0;
      IndexKey key;
      NextKey(index, ref, key);
      if (!recordFiles.ResultOk) break;
      items.emplace_back(key.Str(), ref);
    }
    return items;
  }

  // Zero-padded to three digits so keys below 1000 sort in numeric order, e.g. K007 before K033.
  static std::string NumberedKey(int i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%03d", i);
    return key;
  }
};

TEST_F(IndexTest, AnEmptyIndexWalksNothingAndIsOnlyItsHeader) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  ASSERT_TRUE(io.IoOk);
  // Sentinel values show that NextKey on an empty index leaves both outputs untouched.
  int16_t ref = 99;
  IndexKey key("unchanged");
  NextKey(index, ref, key);
  EXPECT_FALSE(recordFiles.ResultOk);
  EXPECT_EQ(ref, 99);
  EXPECT_EQ(key.View(), "unchanged");
  CloseIndex(index);
  EXPECT_TRUE(io.IoOk);

  // An empty index is its header record alone: 1603 bytes for key length 20, with no free chain
  // and a stored count of one.
  Bytes expected(1603, 0);
  SetWord(expected, 0, -1);
  SetWord(expected, 6, 1);
  EXPECT_EQ(FileBytes("temp.fil"), expected);
}

TEST_F(IndexTest, OneKeyIsOnePageLaidOutByteByByte) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  AddKey(index, 2, std::string_view("Dotmatrix 9"));
  EXPECT_TRUE(recordFiles.ResultOk);
  CloseIndex(index);

  Bytes expected(2 * 1603, 0);
  SetWord(expected, 0, -1);
  SetWord(expected, 4, 1);  // IndexRoot
  SetWord(expected, 6, 2);
  // Count 1, left child 0, data reference 2, child 0, then key length 11 followed by the key; the
  // rest of the record stays zero.
  Bytes page{1, 0, 0, 2, 0, 0, 0, 11};
  const std::string key = "Dotmatrix 9";
  page.insert(page.end(), key.begin(), key.end());
  std::copy(page.begin(), page.end(), expected.begin() + 1603);
  EXPECT_EQ(FileBytes("temp.fil"), expected);
}

TEST_F(IndexTest, SixtyFourKeysFillOnePageAndTheSixtyFifthSplitsIt) {
  // 64 keys fill exactly one page and the 65th forces the first split.
  for (int total : {64, 65}) {
    SCOPED_TRACE(total);
    std::vector<int> order(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) order[static_cast<size_t>(i)] = i + 1;
    // A fixed seed keeps the insert order, and so the split, the same on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    IndexFile index;
    CreateIndex(index, Path("temp.fil"), 20, 0);
    for (int k : order) AddKey(index, static_cast<int16_t>(k), NumberedKey(k));
    CloseIndex(index);
    DiskTree tree = ReadBack("temp.fil", 20, false);
    ASSERT_EQ(tree.inOrder.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
      // Keys come back sorted whatever the insert order, each with the reference it was added
      // with.
      EXPECT_EQ(tree.inOrder[static_cast<size_t>(i)], Item(NumberedKey(i + 1), i + 1));
    }
    if (total == 64) {
      EXPECT_EQ(tree.pages, 1);
      EXPECT_EQ(tree.root, 1);
      EXPECT_EQ(tree.Page(1)[0], 64);
      continue;
    }
    // The old page keeps keys 1-32, the new page 2 takes 34-65 and the new
    // root, page 3, holds key 33 between them.
    ASSERT_EQ(tree.pages, 3);
    EXPECT_EQ(tree.root, 3);
    const uint8_t* root = tree.Page(3);
    EXPECT_EQ(root[0], 1);
    EXPECT_EQ(root[1] | root[2] << 8, 1);   // LeftChild
    EXPECT_EQ(root[3] | root[4] << 8, 33);  // DataRef
    EXPECT_EQ(root[5] | root[6] << 8, 2);   // Child
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root + 8), 4), "K033");
    EXPECT_EQ(tree.Page(1)[0], 32);
    EXPECT_EQ(tree.Page(2)[0], 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tree.Page(2) + 8), 4), "K034");
  }
}

TEST_F(IndexTest, RandomKeysWalkInTheOrderOfASimpleReference) {
  struct Case {
    int keyLength;
    bool duplicates;
    int keys;
    int refRange;  // small ranges make equal (key, reference) pairs
  } cases[] = {
      {1, true, 600, 8},       {1, false, 300, 1000}, {20, true, 4000, 50},
      {20, false, 3000, 1000}, {51, true, 2500, 30},
  };
  std::mt19937 rng(2026);
  for (const Case& c : cases) {
    SCOPED_TRACE("key length " + std::to_string(c.keyLength) +
                 (c.duplicates ? " with duplicates" : " without"));
    // Bytes above 0x7F are included; std::string compares chars as unsigned, so matching the
    // reference also checks how the index orders high bytes.
    const std::string alphabet = "ABab z09~\x80\xE9\xFF";
    std::uniform_int_distribution<int> letter(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(1, c.keyLength + 4);  // some get cut
    std::uniform_int_distribution<int> ref(0, c.refRange);

    std::set<Item> withDuplicates;
    std::map<std::string, int16_t> unique;
    IndexFile index;
    CreateIndex(index, Path("index.fil"), c.keyLength, c.duplicates ? 1 : 0);
    int refused = 0;
    for (int i = 0; i < c.keys; ++i) {
      // Few distinct short stems, so that equal keys are common.
      std::string key;
      // Every third key is at most two characters, which keeps equal keys frequent even for long
      // key lengths.
      const int n = std::min(length(rng), i % 3 == 0 ? 2 : c.keyLength + 4);
      for (int k = 0; k < n; ++k) key += alphabet[static_cast<size_t>(letter(rng))];
      const auto r = static_cast<int16_t>(ref(rng));
      // The reference holds the key cut to keyLength, as the index stores it.
      std::string stored = key.substr(0, static_cast<size_t>(c.keyLength));
      // Fresh means the reference did not yet hold it: an equal key and reference pair with
      // duplicates, an equal key without; AddKey must refuse exactly the keys that are not fresh.
      const bool fresh = c.duplicates ? withDuplicates.emplace(stored, r).second
                                      : unique.emplace(stored, r).second;
      AddKey(index, r, key);
      ASSERT_EQ(recordFiles.ResultOk, fresh) << "key " << i;
      // AddKey cuts the caller's string in place, so it must now equal the stored form.
      EXPECT_EQ(key, stored);
      refused += fresh ? 0 : 1;
    }
    // Makes sure each case exercised the refusal path.
    EXPECT_GT(refused, 0);
    // std::set and std::map iterate in key then reference order, which both the walk and the disk
    // read must reproduce.
    const std::vector<Item> expected =
        c.duplicates ? std::vector<Item>(withDuplicates.begin(), withDuplicates.end())
                     : std::vector<Item>(unique.begin(), unique.end());
    EXPECT_EQ(WalkAll(index), expected);
    CloseIndex(index);
    ASSERT_TRUE(io.IoOk);
    DiskTree tree = ReadBack("index.fil", c.keyLength, c.duplicates);
    EXPECT_EQ(tree.inOrder, expected);
  }
}

TEST_F(IndexTest, EqualKeysOrderByReferenceOrAreRefused) {
  IndexFile index;
  CreateIndex(index, Path("dup.fil"), 20, 1);
  // With duplicates on, an equal key under another reference is accepted and ordered by reference:
  // 3 walks before 5.
  AddKey(index, 5, std::string_view("Narrow"));
  AddKey(index, 3, std::string_view("Narrow"));
  EXPECT_TRUE(recordFiles.ResultOk);
  // Only an identical key and reference pair is refused.
  AddKey(index, 5, std::string_view("Narrow"));
  EXPECT_FALSE(recordFiles.ResultOk);
  EXPECT_EQ(WalkAll(index), (std::vector<Item>{{"Narrow", 3}, {"Narrow", 5}}));
  CloseIndex(index);

  IndexFile unique;
  CreateIndex(unique, Path("unique.fil"), 20, 0);
  // Without duplicates the first reference for a key stays and a later one is refused.
  AddKey(unique, 5, std::string_view("Narrow"));
  AddKey(unique, 3, std::string_view("Narrow"));
  EXPECT_FALSE(recordFiles.ResultOk);
  EXPECT_EQ(WalkAll(unique), (std::vector<Item>{{"Narrow", 5}}));
  CloseIndex(unique);
}

TEST_F(IndexTest, LongKeysAreCutAlsoInTheCallersVariable) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  std::string key = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  AddKey(index, 1, key);
  EXPECT_EQ(key, "ABCDEFGHIJKLMNOPQRST");
  // A counted string is cut the same way as a std::string.
  platform::CountedString<30> counted("abcdefghijklmnopqrstuvwxy");
  AddKey(index, 2, counted);
  EXPECT_EQ(counted.View(), "abcdefghijklmnopqrst");
  EXPECT_EQ(WalkAll(index),
            (std::vector<Item>{{"ABCDEFGHIJKLMNOPQRST", 1}, {"abcdefghijklmnopqrst", 2}}));
  CloseIndex(index);
}

TEST_F(IndexTest, AWalkStartsAgainAfterItsEndAndAfterEveryAdd) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  // Added in descending order, so a walk returning 1 to 200 in turn shows it does not follow
  // insertion order.
  for (int i = 200; i >= 1; --i) AddKey(index, static_cast<int16_t>(i), NumberedKey(i));
  int16_t ref = 0;
  IndexKey key;
  for (int i = 1; i <= 200; ++i) {
    NextKey(index, ref, key);
    ASSERT_TRUE(recordFiles.ResultOk);
    ASSERT_EQ(ref, i);
  }
  // Past the last key NextKey fails without touching its outputs; the following call starts over
  // from the first key.
  NextKey(index, ref, key);
  EXPECT_FALSE(recordFiles.ResultOk);
  EXPECT_EQ(ref, 200);  // untouched at the end
  NextKey(index, ref, key);
  EXPECT_TRUE(recordFiles.ResultOk);
  EXPECT_EQ(key.View(), "K001");

  // Moves the walk on to K002; the add must reset it, so the next call returns the new smallest
  // key rather than K003.
  NextKey(index, ref, key);
  AddKey(index, 0, std::string_view("K000"));
  NextKey(index, ref, key);
  EXPECT_EQ(key.View(), "K000");
  CloseIndex(index);
}

TEST_F(IndexTest, PagesReachTheDiskOnlyWhenEvictedOrClosed) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  // 64 keys fit in one page, which stays in the cache, so the file is still only its header.
  for (int i = 1; i <= 64; ++i) AddKey(index, static_cast<int16_t>(i), NumberedKey(i));
  EXPECT_EQ(FileBytes("temp.fil").size(), 1603u);
  EXPECT_EQ(pageCache.PagesWritten, 0u);
  CloseIndex(index);
  EXPECT_EQ(pageCache.PagesWritten, 1u);
  // The page was created in memory and never read from disk.
  EXPECT_EQ(pageCache.PagesRead, 0u);
  EXPECT_EQ(FileBytes("temp.fil").size(), 2u * 1603);

  // A larger index: everything not written on eviction is written at close.
  IndexFile big;
  CreateIndex(big, Path("big.fil"), 20, 1);
  // 3001 is prime and 7919 is not a multiple of it, so the 3000 keys are distinct and arrive out
  // of order, building enough pages that some are evicted.
  for (int i = 0; i < 3000; ++i) AddKey(big, static_cast<int16_t>(i), NumberedKey(i * 7919 % 3001));
  // PagesWritten is shared by every index, so the one write from the first close is subtracted.
  const uint64_t evicted = pageCache.PagesWritten - 1;
  EXPECT_GT(evicted, 0u);
  int dirty = 0;
  // Counts slots still holding unwritten pages of this index; the close must write exactly those.
  for (const CacheSlot& slot : pageCache.slots) dirty += slot.owner == &big.records && slot.dirty;
  CloseIndex(big);
  EXPECT_EQ(pageCache.PagesWritten - 1 - evicted, static_cast<uint64_t>(dirty));
  // The result is discarded: ReadBack's own checks validate the tree.
  ReadBack("big.fil", 20, true);
}

TEST_F(IndexTest, TheSeventhPageTakesTheLeastRecentlyUsedSlot) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  std::vector<IndexPage*> pages;
  // Six new pages, each with its number as item 1's reference and in its key, so a page can be
  // recognised after it is reloaded.
  for (int16_t expected = 1; expected <= 6; ++expected) {
    int16_t number = 0;
    IndexPage* page = NewPage(index, number);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(number, expected);
    page->count = 1;
    page->Item(1).DataRef = number;
    page->Item(1).Key.Assign("P" + std::to_string(number));
    pages.push_back(page);
  }
  // Pages 1 and 3 are dirty; page 2 stays clean.
  MarkDirty(pages[0]);
  MarkDirty(pages[2]);
  // Touching page 1 leaves page 2 the least recently used; it is clean.
  EXPECT_EQ(GetPage(index, 1), pages[0]);
  int16_t seventh = 0;
  // Reusing a clean slot writes nothing; the pointer returned is page 2's old slot.
  EXPECT_EQ(NewPage(index, seventh), pages[1]);
  EXPECT_EQ(seventh, 7);
  EXPECT_EQ(pageCache.PagesWritten, 0u);
  // Now page 3, changed, goes: it is written as record 3 before its slot is reused.
  int16_t eighth = 0;
  EXPECT_EQ(NewPage(index, eighth), pages[2]);
  EXPECT_EQ(pageCache.PagesWritten, 1u);
  const Bytes bytes = FileBytes("temp.fil");
  // Writing record 3 extends the file to four records: the header plus three pages.
  ASSERT_EQ(bytes.size(), 4u * 1603);
  EXPECT_EQ(bytes[3 * 1603], 1);
  // Offset 3 within the page is item 1's data reference, which was set to the page number.
  EXPECT_EQ(WordAt(bytes, 3 * 1603 + 3), 3);
  // And comes back from the disk when asked for.
  IndexPage* again = GetPage(index, 3);
  ASSERT_NE(again, nullptr);
  // Page 3 was evicted, so this is the first read from disk.
  EXPECT_EQ(pageCache.PagesRead, 1u);
  EXPECT_EQ(again->Item(1).Key.View(), "P3");
  CloseIndex(index);
}

TEST_F(IndexTest, IndexFilesShareTheCacheWithoutMixingPages) {
  IndexFile a, b;
  CreateIndex(a, Path("a.fil"), 10, 1);
  CreateIndex(b, Path("b.fil"), 30, 0);
  std::set<Item> expectA, expectB;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = NumberedKey(i * 37 % 2003);
    AddKey(a, static_cast<int16_t>(i), key);
    expectA.emplace(key, static_cast<int16_t>(i));
    AddKey(b, static_cast<int16_t>(-i), "b" + key);
    expectB.emplace("b" + key, static_cast<int16_t>(-i));
  }
  EXPECT_EQ(WalkAll(a), std::vector<Item>(expectA.begin(), expectA.end()));
  CloseIndex(a);
  ASSERT_TRUE(io.IoOk);
  EXPECT_EQ(WalkAll(b).size(), expectB.size());
  CloseIndex(b);
  EXPECT_EQ(ReadBack("a.fil", 10, true).inOrder, std::vector<Item>(expectA.begin(), expectA.end()));
  EXPECT_EQ(ReadBack("b.fil", 30, false).inOrder.size(), expectB.size());
}

TEST_F(IndexTest, AFailedWriteBackKeepsThePageForTheClose) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  // Six dirty pages fill the cache, so the next new page needs a write-back.
  for (int i = 1; i <= 6; ++i) {
    int16_t number = 0;
    IndexPage* page = NewPage(index, number);
    page->count = 1;
    page->Item(1).Key.Assign(NumberedKey(i));
    MarkDirty(page);
  }
  QuietErrors();
  // The write-back NewPage needs fails with 101, so it returns null instead of a slot.
  sim->InjectError(DosCall::kWrite, 101);
  int16_t number = 0;
  EXPECT_EQ(NewPage(index, number), nullptr);
  EXPECT_EQ(io.LastError, 101);
  // Slot 0 still belongs to this index and is still dirty: a failed write-back does not drop the
  // page.
  EXPECT_EQ(pageCache.slots[0].owner, &index.records);
  EXPECT_TRUE(pageCache.slots[0].dirty);

  // The close writes all six, and reports a page write that fails.
  sim->InjectError(DosCall::kWrite, 150);
  index.Root = 1;
  // The injected failure hits page 1's write while pages 2 to 6 still reach the disk, and the
  // handle is closed anyway.
  CloseIndex(index);
  EXPECT_FALSE(io.IoOk);
  EXPECT_EQ(io.LastError, 150);
  EXPECT_EQ(index.records.file, platform::kNoHandle);
  const Bytes bytes = FileBytes("temp.fil");
  ASSERT_EQ(bytes.size(), 7u * 1603);
  EXPECT_EQ(bytes[1 * 1603], 0);  // the page whose write failed
  for (int p = 2; p <= 6; ++p) EXPECT_EQ(bytes[static_cast<size_t>(p) * 1603], 1);
}

TEST_F(IndexTest, APageThatIsNotOursIsAReadError) {
  IndexFile index;
  CreateIndex(index, Path("temp.fil"), 20, 1);
  for (int i = 1; i <= 300; ++i) AddKey(index, static_cast<int16_t>(i), NumberedKey(i));
  // Push every page out of the cache, then damage page 1 on disk.
  int16_t flushError = 0;
  ASSERT_TRUE(FlushPages(index, flushError));
  Bytes bytes = FileBytes("temp.fil");
  // Page 1's count byte becomes 65, one more than a page may hold, so reading that page must fail
  // with error 100.
  bytes[1603] = 65;
  WriteFile("temp.fil", bytes);

  QuietErrors();
  // The walk fails on a page read and yields no key.
  EXPECT_EQ(WalkAll(index).size(), 0u);
  EXPECT_EQ(io.LastError, 100);
  AddKey(index, 0, std::string_view("K000"));
  EXPECT_FALSE(recordFiles.ResultOk);
  EXPECT_EQ(io.LastError, 100);
  CloseIndex(index);
}

TEST_F(IndexTest, InvalidKeyLengthsFailTheCreationSafely) {
  QuietErrors();
  // Lengths below 1 and above 51 fail with error 1, yet KeyLength still ends inside 1 to 51 and no
  // file is created.
  for (int length : {0, 52, -3}) {
    IndexFile index;
    CreateIndex(index, Path("bad.fil"), length, 1);
    EXPECT_EQ(io.LastError, 1);
    EXPECT_GE(index.KeyLength, 1);
    EXPECT_LE(index.KeyLength, 51);
  }
  EXPECT_FALSE(fs::exists(dir / "bad.fil"));
}

}  // namespace
}  // namespace storage::testing
