#include "songplay/bank_search.h"

#include <cstddef>

#include "platform/path_names.h"
#include "song/instrument_bank.h"
#include "songplay/player.h"

namespace songplay {

namespace {

bool FileThere(platform::Dos& dos, const std::string& path) {
  platform::FileHandle handle = platform::kNoHandle;
  if (dos.Open(path, platform::OpenMode::kRead, &handle) != platform::dos_error::kOk) return false;
  dos.Close(handle);
  return true;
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
    choice.looked = {choice.path};
    choice.given = true;
    choice.found = FileThere(dos, choice.path);
    choice.folder = !choice.found && dos.LastFailure().folder;
    return choice;
  }
  choice.looked.push_back(song::kBankName);
  const std::string song_folder = platform::FolderOf(song);
  if (song_folder != ".") {
    choice.looked.push_back(platform::InFolder(song_folder, song::kBankName));
  }
  choice.looked.push_back(PackageBankPath(dos.ProgramPath()));
  for (const std::string& place : choice.looked) {
    if (FileThere(dos, place)) {
      choice.path = place;
      choice.found = true;
      return choice;
    }
  }
  choice.path = choice.looked.front();
  return choice;
}

std::string DescribeBankFailure(const BankChoice& choice) {
  if (choice.found) return choice.path + ": not an instrument bank, or it cannot be read";
  if (choice.given && choice.folder)
    return choice.path + ": is a directory, not an instrument bank";
  if (choice.given) return choice.path + ": the instrument bank was not found or cannot be opened";
  std::string places = choice.looked.front() + " in the current folder";
  for (size_t i = 1; i < choice.looked.size(); ++i) {
    places += i + 1 == choice.looked.size() ? " and " : ", ";
    places += choice.looked[i];
  }
  return "no instrument bank: looked for " + places;
}

}  // namespace songplay
