#include "catalogue/catalogue_lock.h"

#include <sys/stat.h>

#include <filesystem>

#include "catalogue/config_file.h"
#include "catalogue/program_name.h"
#include "platform/host/dos_posix.h"
#include "platform/host/link_target.h"
#include "platform/machine.h"

namespace catalogue {

namespace {

constexpr const char* kConfigName = "movie.cfg";

// movie.cfg in `folder` in whatever letter case it has; the plain name when
// there is none.
std::string ConfigFileIn(const std::string& folder) {
  const std::string path = folder + kConfigName;
  const std::string resolved = platform::host::PosixDos::ResolveCase(path);
  return resolved.empty() ? path : resolved;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder to lock, ending in a slash: where movie.cfg really lies.
std::string LockFolder() {
  const std::string folder = CataloguePath("");
  const std::string file = ConfigFileIn(folder);
  if (!IsLink(file)) return folder;
  const std::string target = platform::host::LinkTarget(file);
  if (target.empty()) return folder;  // the lock then fails and says why
  return target.substr(0, target.rfind('/') + 1);
}

}  // namespace

std::string LockedFolderName() {
  std::string dir = LockFolder();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "." : dir;
}

std::string DanglingCatalogueLink(const std::string& folder) {
  const std::string file = ConfigFileIn(folder);
  struct stat st {};
  if (!IsLink(file) || stat(file.c_str(), &st) == 0) return {};
  std::string target = platform::host::LinkTarget(file);
  if (target.empty()) {  // its folder is missing too: the link as written
    std::error_code ec;
    target = std::filesystem::read_symlink(file, ec).string();
  }
  return file + " is a link to " + target +
         ", which does not exist: point it at a catalogue or remove it";
}

CatalogueLock LockCatalogue() {
  switch (platform::dos().LockFolder(LockFolder())) {
    case platform::dos_error::kOk:
      return CatalogueLock::kHeld;
    case platform::dos_error::kLockViolation:
      return CatalogueLock::kInUse;
    default:
      return CatalogueLock::kUnavailable;
  }
}

std::string UnlockableFolderNote() {
  const platform::DosFailure failure = platform::dos().LastFailure();
  const std::string why = failure.reason.empty() ? "" : " (" + failure.reason + ")";
  return "the catalogue in " + LockedFolderName() + " cannot be locked" + why +
         "; going on without the lock: another " + ProgramName() + " could change it meanwhile";
}

CatalogueReading::CatalogueReading() : folder_(LockFolder()) {
  switch (platform::dos().ShareFolderLock(folder_)) {
    case platform::dos_error::kOk:
      held_ = true;
      break;
    case platform::dos_error::kLockViolation:
      in_use_ = true;
      break;
    default:  // a folder without locks: nothing can be known
      break;
  }
}

CatalogueReading::~CatalogueReading() {
  if (held_) platform::dos().ReleaseSharedLock(folder_);
}

}  // namespace catalogue
