// Fuzzes the instrument bank: the bytes are the bank file; names are looked up
// from a fixed list and from the file's own name records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/instrument_bank.h"
#include "song/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static song::MemoryFiles* dos = new song::MemoryFiles;
  dos->Add("standard.bnk", std::vector<uint8_t>(data, data + size));
  song::InstrumentBank bank;
  if (song::OpenBank(*dos, "standard", bank) != song::kBankOpen) return 0;
  song::TimbreCache cache;
  std::vector<std::string> names = {"PIANO1", "piano1", "", "ZZZZZZZZZ", "ABCDEFGHIJKL", "\xff"};
  for (size_t i = 0; i < 8; ++i) {
    const size_t at = 28 + 12 * i + 3;
    if (at + 9 > size) break;
    names.emplace_back(reinterpret_cast<const char*>(data + at), 9);
  }
  for (const std::string& name : names) {
    const song::Timbre* t = cache.Get(name, &bank);
    if (t != nullptr && cache.Get(name, &bank) != t) __builtin_trap();
  }
  cache.Empty();
  song::CloseBank(bank);
  return 0;
}
