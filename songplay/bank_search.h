#pragma once
// Which instrument bank a song plays with: the one named by --bank, else the
// first standard.bnk found in the current folder, in the song's folder and
// among the package's own files. Every place looked at is kept for the
// message that says none was there.

#include <string>
#include <vector>

#include "platform/dos.h"

namespace songplay {

struct BankChoice {
  // The bank to open; when nothing was found, the first place looked at, so
  // that opening it fails as it always has.
  std::string path;
  std::vector<std::string> looked;  // in the order looked at
  bool found = false;               // a file is there (it may still not be a bank)
  bool given = false;               // named on the command line
  bool folder = false;              // the given name is a folder's
};

// The package's standard bank: share/flickbinder/standard.bnk under the
// folder that holds the program's bin folder (/usr for /usr/bin/fb-songplay).
std::string PackageBankPath(const std::string& program_path);

// `given` is the --bank value, empty when there was none.
BankChoice ChooseBank(platform::Dos& dos, const std::string& given, const std::string& song);

// Why the chosen bank could not be used, for the line after "Error = -6".
std::string DescribeBankFailure(const BankChoice& choice);

}  // namespace songplay
