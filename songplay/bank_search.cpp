/*
 * Chooses the bank file for a song. A --bank name is probed alone. Otherwise the current folder's
 * bank, the song folder's bank, the one the environment variable names and the package's bank go
 * to song::SearchBank. Its probe opens each place through the DOS layer and writes onto the place
 * why it did not serve. DescribeBankFailure turns the result into the error line.
 */
#include "songplay/bank_search.h"

#include <vector>

#include "platform/path_names.h"
#include "song/instrument_bank.h"
#include "songplay/player.h"

namespace songplay {

namespace {

// Tries a place as the bank will be opened: through the DOS layer, as a file
// found rather than given.
void ProbeThroughDos(platform::Dos& dos, song::BankPlace* place) {
  platform::FileHandle handle = platform::kNoHandle;
  // Cleared first, so LastFailure below, and in ChooseBank, tells of this open alone.
  dos.ForgetFailure();
  const int opened = dos.OpenFound(place->path, platform::OpenMode::kRead, &handle);
  if (opened == platform::dos_error::kOk) {
    dos.Close(handle);
    // An empty fault is what marks the place as found.
    return;
  }
  const platform::DosFailure failure = dos.LastFailure();
  if (!failure.path.empty()) place->path = failure.path;  // in the letter case found
  // Not-found codes are checked before the failure's details; a not_regular reason stands as
  // given, while other reasons get a prefix.
  if (opened == platform::dos_error::kFileNotFound || opened == platform::dos_error::kPathNotFound)
    place->fault = "not found";
  else if (failure.folder)
    place->fault = "a folder";
  else if (failure.not_regular || !failure.reason.empty())
    place->fault = failure.not_regular ? failure.reason : "cannot be read: " + failure.reason;
  else
    place->fault = "cannot be opened (DOS error " + std::to_string(opened) + ")";
}

std::string EnvironmentValue(platform::Dos& dos, const std::string& name) {
  for (const std::string& entry : dos.Environment()) {
    // The size test keeps the '=' index in range; only an exact NAME= prefix matches, and an empty
    // value reads the same as an unset one.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

}  // namespace

std::string PackageBankPath(const std::string& program_path) {
  const std::string prefix = platform::FolderOf(platform::FolderOf(program_path));
  return platform::InFolder(prefix, "share/flickbinder/" + std::string(song::kBankName));
}

BankChoice ChooseBank(platform::Dos& dos, const std::string& given, const std::string& song) {
  BankChoice choice;
  if (!given.empty()) {
    // Named as the file that is opened, in every message.
    choice.path = song::BankFileName(given);
    choice.given = true;
    song::BankPlace place{choice.path, {}, false};
    ProbeThroughDos(dos, &place);
    choice.found = place.fault.empty();
    // LastFailure still holds the probe's failure here.
    choice.folder = !choice.found && dos.LastFailure().folder;
    choice.not_regular = !choice.found && dos.LastFailure().not_regular;
    return choice;
  }
  std::vector<std::string> places = {song::kBankName};
  const std::string song_folder = platform::FolderOf(song);
  // A '.' folder would only repeat the first place.
  if (song_folder != ".") places.push_back(platform::InFolder(song_folder, song::kBankName));
  std::string named = EnvironmentValue(dos, song::kBankVariable);
  if (!named.empty()) named = song::BankFileName(named);  // as OpenBank will open it
  choice.search = song::SearchBank(places, named, PackageBankPath(dos.ProgramPath()),
                                   [&dos](song::BankPlace* place) { ProbeThroughDos(dos, place); });
  choice.found = choice.search.found;
  choice.path = choice.found ? choice.search.Path() : places.front();
  return choice;
}

std::string DescribeBankFailure(const BankChoice& choice) {
  // Checked first: a file that opened yet failed is a bad bank, whatever else is set.
  if (choice.found) return choice.path + ": not an instrument bank, or it cannot be read";
  if (choice.given && choice.folder)
    return choice.path + ": is a directory, not an instrument bank";
  if (choice.given && choice.not_regular)
    return choice.path + ": not a regular file, so not an instrument bank";
  if (choice.given) return choice.path + ": the instrument bank was not found or cannot be opened";
  return "no instrument bank: looked for " + song::DescribeBankSearch(choice.search);
}

}  // namespace songplay
