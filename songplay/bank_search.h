#pragma once
// Which instrument bank a song plays with: the one named by --bank, else
// standard.bnk (in any letter case) in the current folder, then in the song's
// folder, passing over whatever there is not a readable regular file; then
// the bank FLICKBINDER_BANK names, else the package's own. Every place looked
// at is kept, with why it did not serve, for the message that says none did.

#include <string>

#include "platform/dos.h"
#include "song/bank_places.h"

namespace songplay {

struct BankChoice {
  // The bank to open; when no place serves, the first place looked at, so
  // that opening it fails as it always has.
  std::string path;
  song::BankSearch search;   // the places looked at, when none was given
  bool found = false;        // a file is there (it may still not be a bank)
  bool given = false;        // named on the command line
  bool folder = false;       // the given name is a folder's
  bool not_regular = false;  // the given name is neither a file nor a folder
};

// The package's standard bank: share/flickbinder/standard.bnk under the
// folder that holds the program's bin folder (/usr for /usr/bin/fb-songplay).
std::string PackageBankPath(const std::string& program_path);

// `given` is the --bank value, empty when there was none. `song` is the song's
// path (for a song being written, the path it will have).
BankChoice ChooseBank(platform::Dos& dos, const std::string& given, const std::string& song);

// Why the chosen bank could not be used, for the line after "Error = -6".
std::string DescribeBankFailure(const BankChoice& choice);

}  // namespace songplay
