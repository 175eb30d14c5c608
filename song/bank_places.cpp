/*
 * Searches a list of places for an instrument bank through a probe the caller supplies, and keeps
 * every attempt for the error message. SearchBank hands each path to the probe in order and stops
 * at the first that serves; otherwise it tries one last bank. DescribeBankSearch turns the
 * attempts into one sentence, and ReadingBankProbe is a probe that also reads the bank's bytes.
 */
#include "song/bank_places.h"

#include "platform/host/case_names.h"
#include "platform/host/found_file.h"
#include "platform/path_names.h"

namespace song {

BankSearch SearchBank(const std::vector<std::string>& places, const std::string& named,
                      const std::string& packaged, const BankProbe& probe) {
  BankSearch search;
  // Every attempt is recorded, failures included, and found is overwritten each time, so after the
  // last call it tells whether the most recent place served.
  auto serves = [&](const std::string& path, bool from_environment) {
    BankPlace place{path, {}, from_environment};
    probe(&place);
    search.tried.push_back(place);
    search.found = place.fault.empty();
    return search.found;
  };
  for (const std::string& place : places) {
    if (serves(place, false)) return search;
  }
  // Only one last place is tried: a set FLICKBINDER_BANK replaces the package's bank, so a bad
  // name there is not made up for by the package bank.
  if (!named.empty()) {
    serves(named, true);
  } else {
    serves(packaged, false);
  }
  return search;
}

std::string DescribeBankSearch(const BankSearch& search) {
  std::string places;
  for (size_t i = 0; i < search.tried.size(); ++i) {
    const BankPlace& place = search.tried[i];
    // Three places read "a, b and c"; two read "a and b"; one is just "a".
    if (i > 0) places += i + 1 == search.tried.size() ? " and " : ", ";
    places += place.path;
    if (!platform::HasFolder(place.path)) places += " in the current folder";
    if (place.from_environment) places += std::string(", named by ") + kBankVariable;
    if (!place.fault.empty()) places += " (" + place.fault + ")";
  }
  return places;
}

BankProbe ReadingBankProbe(size_t limit, std::vector<uint8_t>* bytes) {
  return [limit, bytes](BankPlace* place) {
    const std::string existing = platform::host::ResolveCase(place->path);
    // An empty result from the case lookup leaves the path as it was looked for, so the message
    // names what was asked.
    if (!existing.empty()) place->path = existing;
    const platform::host::FoundFile read = platform::host::ReadFoundFile(place->path, limit, bytes);
    place->fault = read.Serves() ? std::string() : read.Reason();
    // A place that does not serve always keeps a non-empty fault, even when the reader gives no
    // reason, because an empty fault counts as found.
    if (place->fault.empty() && !read.Serves()) place->fault = "cannot be read";
  };
}

}  // namespace song
