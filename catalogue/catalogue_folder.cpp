#include "catalogue/catalogue_folder.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/host/dos_posix.h"

namespace catalogue {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstalledPrefix = "fb-";

bool HoldsConfigFile(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "movie.cfg") return true;
  }
  return false;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

std::string WithSlash(const fs::path& folder) {
  std::string s = folder.lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace

FolderFacts FolderFactsOfThisProcess(const std::optional<std::string>& dirOption) {
  FolderFacts facts;
  facts.dirOption = dirOption;
  const char* variable = std::getenv("FLICKBINDER_DIR");
  if (variable != nullptr && *variable != '\0') facts.dirVariable = variable;
  platform::host::PosixDos dos;
  facts.programPath = dos.ProgramPath();
  std::error_code ec;
  facts.currentFolder = fs::current_path(ec).string();
  return facts;
}

bool InstalledProgram(const std::string& programPath) {
  const fs::path program(programPath);
  const std::string folder = program.parent_path().filename().string();
  return program.filename().string().rfind(kInstalledPrefix, 0) == 0 || folder == "bin" ||
         folder == "sbin";
}

FolderChoice ChooseCatalogueFolder(const FolderFacts& facts) {
  const fs::path ownFolder = fs::path(facts.programPath).parent_path();
  const bool installed = InstalledProgram(facts.programPath);
  const std::optional<std::string>& named = facts.dirOption ? facts.dirOption : facts.dirVariable;

  fs::path chosen;
  if (named) {
    std::error_code ec;
    const fs::file_status status = fs::status(*named, ec);
    if (!fs::exists(status)) return {{}, *named + ": no such folder"};
    if (!fs::is_directory(status)) return {{}, *named + ": not a folder"};
    chosen = fs::absolute(*named, ec);
  } else if (!installed && !ownFolder.empty() && HoldsConfigFile(ownFolder)) {
    chosen = ownFolder;
  } else {
    chosen = facts.currentFolder;
  }
  if (installed && SameFolder(chosen, ownFolder)) {
    return {{},
            "will not keep a catalogue in " + ownFolder.string() +
                ", where the program is installed; name a catalogue folder with --dir DIR or "
                "FLICKBINDER_DIR, or start it there"};
  }
  return {WithSlash(chosen), {}};
}

}  // namespace catalogue
