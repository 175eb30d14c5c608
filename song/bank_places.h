#pragma once
// Where a song's instrument bank is looked for, shared by every player of the
// kit: places found by the program (standard.bnk beside the song, in the
// current folder) are tried in order and passed over when what lies there is
// not a readable regular file; then the bank FLICKBINDER_BANK names, else the
// package's. Each place tried is kept with the reason it did not serve, for
// the message that says no bank was found. Nothing here prints; like the
// rest of the kit it throws nothing but std::bad_alloc.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace song {

// Names a bank to take in place of the package's.
inline constexpr char kBankVariable[] = "FLICKBINDER_BANK";

struct BankPlace {
  std::string path;               // as looked for, or as found when the probe knows
  std::string fault;              // why it did not serve; empty when it did
  bool from_environment = false;  // the bank FLICKBINDER_BANK names
};

// Tries one place: leaves place->fault empty when a bank there can be read,
// else says why not ("not found", "not a regular file", ...). It may rename
// the place to the name it found (another letter case).
using BankProbe = std::function<void(BankPlace* place)>;

struct BankSearch {
  std::vector<BankPlace> tried;  // in order; when found, the last one serves
  bool found = false;
  std::string Path() const { return found ? tried.back().path : std::string(); }
};

// Tries `places` in order, then `named` (FLICKBINDER_BANK's value) when it is
// not empty, else `packaged`.
BankSearch SearchBank(const std::vector<std::string>& places, const std::string& named,
                      const std::string& packaged, const BankProbe& probe);

// Every place tried and why it did not serve: "standard.bnk in the current
// folder (not found), songs/STANDARD.BNK (not a regular file) and other.bnk,
// named by FLICKBINDER_BANK (not found)".
std::string DescribeBankSearch(const BankSearch& search);

// A probe for a host that reads the bank whole (the GStreamer element): the
// place under any letter case, read as a found file of at most `limit` bytes
// into *bytes.
BankProbe ReadingBankProbe(size_t limit, std::vector<uint8_t>* bytes);

}  // namespace song
