/*
 * An instrument bank is laid out in memory here: a 28-byte header, then a 12-byte name entry per
 * instrument, then 30-byte data records in the description's order. WriteBank sizes the buffer
 * once, so every Put16, Put32 and memcpy stays inside it. With sort_names, the name list is sorted
 * by SortKey while each entry still holds its record's index. Instrument makes distinguishable
 * placeholder instruments.
 */
#include "tools/bnk_writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/little_endian.h"

namespace tools {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t w) {
  platform::WriteLe16(&out[at], w);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  platform::WriteLe32(&out[at], v);
}

// The bank's order: letters compared as upper case, bytes unsigned.
std::string SortKey(const std::string& name) {
  // Only the first 9 bytes count, matching what NameBytes stores.
  std::string key = name.substr(0, 9);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

std::array<uint8_t, 9> NameBytes(const std::string& name) {
  std::array<uint8_t, 9> bytes{};
  // Longer names are cut to 9 bytes, and shorter ones are zero-padded.
  std::memcpy(bytes.data(), name.data(), std::min(name.size(), bytes.size()));
  return bytes;
}

}  // namespace

std::vector<uint8_t> WriteBank(const BankDescription& bank) {
  const size_t n = bank.instruments.size();
  const size_t names_at = 28;
  // For 3 instruments, the names fill bytes 28 to 63, the data starts at 64 and the file is 154
  // bytes.
  const size_t data_at = names_at + 12 * n;
  std::vector<uint8_t> out(data_at + 30 * n, 0);
  out[0] = 1;  // version 1.0
  std::copy(bank.signature.begin(), bank.signature.end(), out.begin() + song::kBankSignatureOffset);
  // The counts default to n; the description can override them to build broken banks.
  Put16(out, 8, bank.searched_count.value_or(static_cast<uint16_t>(n)));
  Put16(out, 10, bank.record_count.value_or(static_cast<uint16_t>(n)));
  Put32(out, 12, static_cast<uint32_t>(names_at));
  Put32(out, 16, static_cast<uint32_t>(data_at));

  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (bank.sort_names) {
    // The sort is stable, so names equal after folding, such as "Bass" and "BASS", keep their
    // description order.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      const std::string kx = SortKey(bank.instruments[x].name);
      const std::string ky = SortKey(bank.instruments[y].name);
      return std::lexicographical_compare(
          kx.begin(), kx.end(), ky.begin(), ky.end(),
          [](char c1, char c2) { return static_cast<uint8_t>(c1) < static_cast<uint8_t>(c2); });
    });
  }
  for (size_t slot = 0; slot < n; ++slot) {
    const size_t at = names_at + 12 * slot;
    // Each entry stores its data record's index, then the byte 1, then 9 name bytes.
    Put16(out, at, static_cast<uint16_t>(order[slot]));
    out[at + 2] = 1;
    const std::array<uint8_t, 9> name = NameBytes(bank.instruments[order[slot]].name);
    std::memcpy(out.data() + at + 3, name.data(), name.size());
  }
  for (size_t k = 0; k < n; ++k) {
    const BankInstrument& ins = bank.instruments[k];
    const size_t at = data_at + 30 * k;
    out[at] = ins.a;
    out[at + 1] = ins.b;
    for (int i = 0; i < 28; ++i) out[at + 2 + i] = static_cast<uint8_t>(ins.values[i]);
  }
  return out;
}

BankInstrument Instrument(const std::string& name, int8_t tag) {
  BankInstrument ins;
  ins.name = name;
  ins.values[0] = tag;
  // Values 1 to 27 equal their index, so only value 0 tells instruments apart.
  for (int i = 1; i < 28; ++i) ins.values[i] = static_cast<int8_t>(i);
  return ins;
}

}  // namespace tools
