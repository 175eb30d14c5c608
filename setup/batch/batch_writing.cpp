// The modes that write the catalogue: under the same lock as the interactive
// program, through the same end of a run that writes the header back and the
// export, so that their files are those an interactive run leaves.

#include <algorithm>
#include <vector>

#include "catalogue/catalogue_lock.h"
#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "catalogue/printer_delete.h"
#include "catalogue/printer_export.h"
#include "catalogue/printer_words.h"
#include "catalogue/program_name.h"
#include "catalogue/write_back.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "setup/batch/batch_common.h"
#include "storage/fileaccess.h"

namespace setup::batch {

using namespace catalogue;

namespace {

// Drops trailing spaces only, so a padded stored name and a typed name can compare equal. Leading
// spaces are kept.
std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Joins the record numbers with ", ". For example, {3, 7} gives "3, 7", and an empty list gives an
// empty string.
std::string RecordList(const std::vector<int32_t>& records) {
  std::string list;
  for (const int32_t r : records) list += (list.empty() ? "" : ", ") + std::to_string(r);
  return list;
}

// Prefers the platform's own reason for the last storage failure, and falls back to the bare DOS
// error code when it has none.
std::string FailureReason() {
  const platform::DosFailure& failure = storage::io.Failure;
  if (failure.Known() && !failure.reason.empty()) return failure.reason;
  return "DOS error " + std::to_string(storage::io.LastError);
}

}  // namespace

// Turns a record number or a name into a printer record. After a failure it reports through Fail
// and returns 0, which is never a printer's record, because printers start at record 2.
int32_t FindPrinterRecord(const CatalogueImage& image, const std::string& wanted) {
  const int32_t last = image.WholeRecords() - 1;
  const std::string printers =
      last >= 2 ? "the printers are records 2 to " + std::to_string(last) : "it holds no printer";
  // An argument made only of digits is a record number, and leading zeros are stripped: "007"
  // gives 7. An empty argument also passes this test, and it yields record 0. More than six digits
  // give -1, so stoi never overflows.
  if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const std::string digits =
        wanted.substr(std::min(wanted.find_first_not_of('0'), wanted.size()));
    const int32_t record = digits.size() > 6 ? -1 : (digits.empty() ? 0 : std::stoi(digits));
    if (!PrinterAt(image, record)) {
      Fail("no printer at record " + EchoedValue(wanted) + " of " + ConfigFilePath() + "; " +
           printers);
      return 0;
    }
    return record;
  }
  // Two readings of the name: as stored (its glyphs, as the screen shows
  // them) and as --list writes it (\xHH, \\), so that every listed name
  // can be given back. The stored reading goes first, so that a name such as
  // HP\LJ keeps working typed as it is.
  const std::string name = TrimmedRight(wanted);
  std::string listed;
  std::string ignored;
  // The listed reading applies only when the name is a valid escaped form; otherwise only the
  // stored reading can match.
  const bool hasListedReading = UnescapedText(name, &listed, &ignored);
  std::vector<int32_t> asStored;
  std::vector<int32_t> asListed;
  for (int32_t r = 2; r <= last; ++r) {
    const std::string stored = TrimmedRight(std::string(PrinterAt(image, r)->PrinterName.View()));
    // The stored reading compares the CP437 name, converted to UTF-8, with the typed text. The
    // listed reading compares the raw bytes with the unescaped text.
    if (platform::Cp437ToUtf8(stored) == name) asStored.push_back(r);
    if (hasListedReading && stored == listed) asListed.push_back(r);
  }
  const std::string shown = "\"" + EchoedValue(name) + "\"";
  // Both readings can match at once. When they name the same records they agree; when they name
  // different records the name is ambiguous and is refused.
  if (!asStored.empty() && !asListed.empty() && asStored != asListed) {
    Fail(shown + " names record " + RecordList(asStored) + " as stored, and record " +
         RecordList(asListed) + " as " + ProgramName() +
         " --list writes names; give the record number instead");
    return 0;
  }
  // A match by the stored reading wins. The listed reading is used only when the stored reading
  // found nothing.
  const std::vector<int32_t>& found = asStored.empty() ? asListed : asStored;
  if (found.empty()) {
    Fail("no printer is named " + shown + " (" + ProgramName() + " --list shows them)");
    return 0;
  }
  if (found.size() > 1) {
    Fail(std::to_string(found.size()) + " printers are named " + shown + " (records " +
         RecordList(found) + "); give its record number instead");
    return 0;
  }
  return found.front();
}

// Reopens the config file and reads its header, as an interactive run holds it. A nonzero
// newDefault becomes the header's default, taken with the name in configState.PrinterBuffer. The
// end-of-run write-back then writes the header and the export. Returns 0 on success, otherwise
// Fail's 1; a newDefault of 0 keeps the default as it was read.
int WriteBack(int32_t newDefault) {
  storage::OpenRecordFile(configFile.ConfigFile, ConfigFilePath(), kConfigRecordLength);
  if (storage::io.IoOk) ReadHeaderRecord();
  if (!storage::io.IoOk) {
    // The reason is captured before the handle is closed, so it describes the open or read that
    // failed.
    const std::string reason = FailureReason();
    if (configFile.ConfigFile.file != platform::kNoHandle) {
      platform::dos().Close(configFile.ConfigFile.file);
    }
    return Fail("cannot update " + ConfigFilePath() + ": " + reason);
  }
  if (newDefault != 0) {
    const PrinterRecord chosen = configState.PrinterBuffer;
    // As the printer picker hands the name over: its text, the rest of the
    // field cleared.
    configState.HeaderBuffer.DefaultPrinterName = Text20(chosen.PrinterName.View());
    configState.HeaderBuffer.DefaultPrinterRecord = static_cast<int16_t>(newDefault);
  }
  std::string exportError;
  const bool exported = ShutdownWriteBack(&exportError);
  // A storage failure is reported ahead of an export error.
  if (!storage::io.IoOk) return Fail("cannot update " + ConfigFilePath() + ": " + FailureReason());
  if (!exported) return Fail(exportError);
  return 0;
}

// Only another holder of the lock stops the mode. A folder that cannot be locked gives a note, and
// the mode goes on.
bool TakeCatalogueLock() {
  switch (LockCatalogue()) {
    case CatalogueLock::kInUse:
      Fail("the catalogue in " + LockedFolderName() + " is in use by another " + ProgramName());
      return false;
    case CatalogueLock::kUnavailable:
      Note(UnlockableFolderNote());
      break;
    case CatalogueLock::kHeld:
      break;
  }
  return true;
}

std::optional<CatalogueImage> TakeCatalogue() {
  if (!TakeCatalogueLock()) return std::nullopt;
  return ReadCatalogue();
}

// Writes the export of the current default printer under the lock, through the same write-back as
// a run. Passing 0 leaves the default unchanged.
int ExportToCatalogue() {
  const std::optional<CatalogueImage> image = TakeCatalogue();
  if (!image || !LoadDefaultPrinter(*image)) return 1;
  return WriteBack(0);
}

int Select(const std::string& printer) {
  const std::optional<CatalogueImage> image = TakeCatalogue();
  if (!image) return 1;
  const int32_t record = FindPrinterRecord(*image, printer);
  if (record == 0) return 1;
  // The chosen record is copied into PrinterBuffer first, because WriteBack takes the new
  // default's name from there.
  configState.PrinterBuffer = *PrinterAt(*image, record);
  return WriteBack(record);
}

// Replaces the file directly, under the lock, without going through WriteBack.
int Delete(const std::string& printer) {
  const std::optional<CatalogueImage> image = TakeCatalogue();
  if (!image) return 1;
  const int32_t record = FindPrinterRecord(*image, printer);
  if (record == 0) return 1;
  DeleteFailure failure;
  if (!DeletePrinterRecord(*image, record, &failure)) return Fail(failure.line);
  return 0;
}

}  // namespace setup::batch
