#pragma once
// The instrument bank: instruments found by name with a binary search over
// the bank's sorted name list (one record read per probe), and every timbre
// loaded during a song kept in a cache, so each name is read once.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace song {

constexpr int kBankHeaderSize = 28;
constexpr int kNameRecordSize = 12;
constexpr int kBankNameLength = 9;
constexpr int kInstrumentRecordSize = 30;
constexpr int kTimbreValues = 28;

// Bytes 2-7 of every bank file.
constexpr int kBankSignatureOffset = 2;
constexpr std::array<uint8_t, 6> kBankSignature = {0x41, 0x44, 0x4C, 0x49, 0x42, 0x2D};

// OpenBank results.
constexpr int kBankOpen = 0;
constexpr int kBankCannotOpen = -1;
constexpr int kBankNotABank = -2;
// LoadTimbre result when the bank has no usable record for the name.
constexpr int kTimbreNotInBank = -3;

struct Timbre {
  uint8_t a = 0;  // carried, not used
  uint8_t b = 0;
  int16_t values[kTimbreValues] = {};
};

struct InstrumentBank {
  platform::Dos* dos = nullptr;  // what the file is read through
  platform::FileHandle handle = platform::kNoHandle;
  uint8_t header[kBankHeaderSize] = {};
};

// The file a bank name opens: ".bnk" appended to a name without any '.'.
std::string BankFileName(const std::string& name);

// Opens `name` through `dos` (".bnk" added when it has no '.') and checks its
// signature.
int OpenBank(platform::Dos& dos, const std::string& name, InstrumentBank& bank);
int CloseBank(InstrumentBank& bank);

// The bank's order: letters folded to upper case, bytes compared unsigned; a
// record name fills at most kBankNameLength bytes.
int CompareBankNames(std::string_view wanted, const uint8_t* record_name);

bool FindInstrument(std::string_view name, const InstrumentBank& bank, uint16_t* data_index);
int LoadTimbre(std::string_view name, Timbre& timbre, const InstrumentBank& bank);

// The names the search can find, in the order of their instrument records:
// the name records it covers (up to the searched and the record count) that
// can be read, each up to its first zero byte.
std::vector<std::string> BankNames(const InstrumentBank& bank);

// Every timbre loaded during a song, each name read from its bank once.
class TimbreCache {
 public:
  TimbreCache() = default;
  ~TimbreCache() { Empty(); }
  TimbreCache(const TimbreCache&) = delete;
  TimbreCache& operator=(const TimbreCache&) = delete;

  // The cached timbre for `name` (exact bytes), loaded from `bank` on a miss;
  // nullptr when it cannot be had. A timbre stays at its address until the
  // cache is emptied.
  const Timbre* Get(std::string_view name, const InstrumentBank* bank);

  // The name a cached timbre was loaded for, found by the address of its
  // values (as the driver is given them); empty when no cached timbre has them.
  std::string_view NameOf(const int16_t* values) const;

  // Releases every cached timbre.
  void Empty();
  int Count() const;

 private:
  struct Node;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

}  // namespace song
