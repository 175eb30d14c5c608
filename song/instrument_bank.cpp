#include "song/instrument_bank.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/little_endian.h"

namespace song {

struct TimbreCache::Node {
  Node* next = nullptr;
  std::string name;
  Timbre timbre;
};

namespace {

uint16_t SearchedCount(const InstrumentBank& b) {
  return platform::ReadLeU16(b.header + 8);
}
uint16_t RecordCount(const InstrumentBank& b) {
  return platform::ReadLeU16(b.header + 10);
}
uint32_t NameListOffset(const InstrumentBank& b) {
  return platform::ReadLe32(b.header + 12);
}
uint32_t DataOffset(const InstrumentBank& b) {
  return platform::ReadLe32(b.header + 16);
}

uint8_t Fold(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Reads `size` bytes at `offset`; offsets are computed in full width, so a
// large record number never wraps onto another record.
bool ReadAt(const InstrumentBank& bank, uint64_t offset, uint8_t* data, size_t size) {
  platform::Dos& dos = *bank.dos;
  size_t got = 0;
  return offset <= UINT32_MAX && dos.Seek(bank.handle, static_cast<uint32_t>(offset)) == 0 &&
         dos.Read(bank.handle, data, size, &got) == 0 && got == size;
}

}  // namespace

std::string BankFileName(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".bnk" : name;
}

int OpenBank(platform::Dos& dos, const std::string& name, InstrumentBank& bank) {
  const std::string path = BankFileName(name);
  platform::FileHandle handle = platform::kNoHandle;
  // Read by seeking, so only a regular file can be a bank, and whatever else
  // lies under its name (a FIFO among the songs) is never waited on.
  if (dos.OpenFound(path, platform::OpenMode::kRead, &handle) != 0) return kBankCannotOpen;
  std::memset(bank.header, 0, sizeof(bank.header));
  size_t got = 0;
  const bool read = dos.Read(handle, bank.header, kBankHeaderSize, &got) == 0;
  // A header cut short leaves the search without its counts and offsets.
  if (!read || got != kBankHeaderSize ||
      std::memcmp(bank.header + kBankSignatureOffset, kBankSignature.data(),
                  kBankSignature.size()) != 0) {
    dos.Close(handle);
    return kBankNotABank;
  }
  bank.dos = &dos;
  bank.handle = handle;
  return kBankOpen;
}

int CloseBank(InstrumentBank& bank) {
  if (bank.dos == nullptr) return platform::dos_error::kInvalidHandle;
  const int result = bank.dos->Close(bank.handle);
  bank.handle = platform::kNoHandle;
  return result;
}

std::vector<std::string> BankNames(const InstrumentBank& bank) {
  std::vector<std::pair<uint16_t, std::string>> records;
  const uint16_t count = std::min(SearchedCount(bank), RecordCount(bank));
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t record[kNameRecordSize];
    if (!ReadAt(bank, NameListOffset(bank) + uint64_t{kNameRecordSize} * i, record,
                sizeof(record))) {
      break;
    }
    const char* name = reinterpret_cast<const char*>(record + 3);
    records.emplace_back(platform::ReadLeU16(record),
                         std::string(name, strnlen(name, kBankNameLength)));
  }
  // The name list is sorted by name; the instruments lie in their author's order.
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto& [index, name] : records) names.push_back(std::move(name));
  return names;
}

int CompareBankNames(std::string_view wanted, const uint8_t* record_name) {
  for (size_t i = 0;; ++i) {
    const uint8_t w = i < wanted.size() ? Fold(static_cast<uint8_t>(wanted[i])) : 0;
    const uint8_t r = i < kBankNameLength ? Fold(record_name[i]) : 0;
    if (w != r || w == 0) return w - r;
  }
}

bool FindInstrument(std::string_view name, const InstrumentBank& bank, uint16_t* data_index) {
  // The wanted name ends at its first zero byte, as the bank's names do.
  name = name.substr(0, name.find('\0'));
  const uint16_t records = RecordCount(bank);
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(SearchedCount(bank)) - 1;
  while (low <= high) {
    const int32_t mid = (low + high) / 2;
    uint8_t record[kNameRecordSize];
    // A record past the list's end, or one that cannot be read, is never
    // compared: the search goes on below it as if the name sorted before it.
    int c = -1;
    if (mid < records && ReadAt(bank, NameListOffset(bank) + uint64_t{kNameRecordSize} * mid,
                                record, sizeof(record))) {
      c = CompareBankNames(name, record + 3);
    }
    if (c == 0) {
      *data_index = platform::ReadLeU16(record);
      return true;
    }
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return false;
}

int LoadTimbre(std::string_view name, Timbre& timbre, const InstrumentBank& bank) {
  uint16_t index = 0;
  uint8_t record[kInstrumentRecordSize];
  // A name whose data record is missing is as unusable as an absent name.
  if (!FindInstrument(name, bank, &index) ||
      !ReadAt(bank, DataOffset(bank) + uint64_t{kInstrumentRecordSize} * index, record,
              sizeof(record))) {
    return kTimbreNotInBank;
  }
  timbre.a = record[0];
  timbre.b = record[1];
  for (int i = 0; i < kTimbreValues; ++i) timbre.values[i] = static_cast<int8_t>(record[2 + i]);
  return 0;
}

const Timbre* TimbreCache::Get(std::string_view name, const InstrumentBank* bank) {
  for (Node* node = head_; node != nullptr; node = node->next) {
    if (node->name == name) return &node->timbre;
  }
  if (bank == nullptr || bank->handle == platform::kNoHandle) return nullptr;
  std::unique_ptr<Node> node(new (std::nothrow) Node);
  if (!node || LoadTimbre(name, node->timbre, *bank) != 0) return nullptr;
  node->name = std::string(name);
  Node* added = node.release();
  if (tail_ != nullptr) {
    tail_->next = added;
  } else {
    head_ = added;
  }
  tail_ = added;
  return &added->timbre;
}

void TimbreCache::Empty() {
  while (head_ != nullptr) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
  tail_ = nullptr;
}

std::string_view TimbreCache::NameOf(const int16_t* values) const {
  for (const Node* node = head_; node != nullptr; node = node->next) {
    if (node->timbre.values == values) return node->name;
  }
  return {};
}

int TimbreCache::Count() const {
  int count = 0;
  for (const Node* node = head_; node != nullptr; node = node->next) ++count;
  return count;
}

}  // namespace song
