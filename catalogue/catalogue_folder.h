#pragma once
// Which folder is setup's catalogue: the one it keeps movie.cfg, fbprint.cfg
// and temp.fil in. Chosen once, before the terminal is taken, so that a
// refusal is a plain line on standard error.

#include <optional>
#include <string>

namespace catalogue {

// What the choice depends on, gathered from the running process.
struct FolderFacts {
  std::optional<std::string> dirOption;    // --dir DIR
  std::optional<std::string> dirVariable;  // FLICKBINDER_DIR, when set and not empty
  std::string programPath;                 // the running executable, absolute
  std::string currentFolder;
};

FolderFacts FolderFactsOfThisProcess(const std::optional<std::string>& dirOption);

// Where the program is installed rather than copied into a catalogue: its
// file carries an installed name (fb-...) or it lies in a folder named bin or
// sbin. Such a folder is never a catalogue.
bool InstalledProgram(const std::string& programPath);

struct FolderChoice {
  std::string folder;  // absolute, ending in a slash; empty when refused
  std::string error;   // one line, when refused
};

// --dir, else FLICKBINDER_DIR, else the program's own folder when it holds
// movie.cfg (under any letter case), else the current folder; a named folder
// must exist, and the folder an installed program lies in is refused.
FolderChoice ChooseCatalogueFolder(const FolderFacts& facts);

}  // namespace catalogue
