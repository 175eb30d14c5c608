#pragma once
// Writes instrument bank files from a list of named instruments: the demo
// bank's tool and the tests' banks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "song/instrument_bank.h"

namespace tools {

struct BankInstrument {
  std::string name;  // up to 9 bytes; 9 leaves no zero byte
  std::array<int8_t, 28> values{};
  uint8_t a = 0;
  uint8_t b = 0;
};

struct BankDescription {
  std::vector<BankInstrument> instruments;  // data records in this order
  std::array<uint8_t, 6> signature = song::kBankSignature;
  // Written in place of the true counts, for broken banks.
  std::optional<uint16_t> searched_count, record_count;
  bool sort_names = true;  // the name list in the bank's order
};

std::vector<uint8_t> WriteBank(const BankDescription& bank);

// An instrument whose first value is `tag`, to tell instruments apart.
BankInstrument Instrument(const std::string& name, int8_t tag);

}  // namespace tools
