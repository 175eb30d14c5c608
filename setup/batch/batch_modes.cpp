/*
 * Runs the script mode the command line names, after naming the program and starting the headless
 * setup, and holds the helpers those modes share: error and note lines on standard error, reading
 * the catalogue, loading the default printer into the configuration state, and writing to standard
 * output. An export destination is checked against the catalogue's own files first. One naming
 * movie.cfg or temp.fil is refused, one naming fbprint.cfg goes through the export under the
 * catalogue's lock, and any other goes to the export that only reads.
 */
#include "setup/batch/batch_modes.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>

#include "catalogue/catalogue_lock.h"
#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "catalogue/printer_export.h"
#include "catalogue/program_name.h"
#include "platform/command_line.h"
#include "platform/host/link_target.h"
#include "platform/host/same_file.h"
#include "setup/batch/batch_common.h"
#include "setup/batch/batch_start.h"

namespace setup::batch {

using namespace catalogue;

namespace {

constexpr const char* kExportName = "fbprint.cfg";
namespace fs = std::filesystem;

// Whether FILE names the catalogue's file NAME, found at PATH: NAME in the
// catalogue folder in any letter case, through any link, or another name of
// the same file.
bool NamesCatalogueFile(const std::string& file, const char* name, const std::string& path) {
  // The link is resolved first, so a name reached through a link or written in another letter case
  // still matches. When that gives nothing, or the folder cannot be made canonical, the result
  // rests on the same-file test against path alone.
  const fs::path resolved = platform::host::LinkTarget(file);
  std::error_code ec;
  // Canonical, so it compares equal to the resolved file's parent, which has no links left in it.
  const fs::path folder = fs::canonical(CataloguePath("."), ec);
  if (!resolved.empty() && !ec && resolved.parent_path() == folder &&
      strcasecmp(resolved.filename().c_str(), name) == 0) {
    return true;
  }
  return !platform::host::OutputOverInput(file, {path}).empty();
}

// The catalogue's own export is written only under the catalogue's lock.
bool IsCatalogueExport(const std::string& file) {
  return NamesCatalogueFile(file, kExportName, CatalogueExportPath());
}

// An export written over movie.cfg or temp.fil would destroy the catalogue.
std::optional<std::string> CatalogueFileNamedBy(const std::string& file) {
  // movie.cfg is tested before temp.fil; the path returned is the one quoted in the refusal.
  if (NamesCatalogueFile(file, "movie.cfg", ConfigFilePath())) return ConfigFilePath();
  if (NamesCatalogueFile(file, "temp.fil", TemporaryIndexPath())) return TemporaryIndexPath();
  return std::nullopt;
}

}  // namespace

int Fail(std::string_view message) {
  Note(message);
  return 1;
}

void Note(std::string_view message) {
  platform::command_line::PrintNamedLine(stderr, ProgramName(), message);
}

std::optional<CatalogueImage> ReadCatalogue() {
  std::string error;
  std::optional<CatalogueImage> image = ReadCatalogueImage(&error);
  if (!image) Fail(error);
  return image;
}

std::optional<CatalogueImage> ReadSettledCatalogue(bool* inUse, std::string_view stale) {
  // Held to the end of the function so no setup can begin during the read; InUse is taken before
  // the catalogue is read.
  const CatalogueReading reading;
  *inUse = reading.InUse();
  std::optional<CatalogueImage> image = ReadCatalogue();
  // Only after a successful read, since a failed one already printed its own error line.
  if (image && *inUse) {
    Note("the catalogue in " + LockedFolderName() + " is in use by another " + ProgramName() +
         ": " + std::string(stale));
  }
  return image;
}

bool LoadDefaultPrinter(const CatalogueImage& image) {
  const std::optional<ConfigHeader> header = HeaderOf(image);
  if (!header) {
    Fail(ConfigFilePath() + " holds no header record (see " + ProgramName() + " --check)");
    return false;
  }
  // For example, a header naming record 3 when record 3 holds no printer fails with a line naming
  // record 3.
  const int16_t chosen = header->DefaultPrinterRecord;
  const std::optional<PrinterRecord> printer = PrinterAt(image, chosen);
  if (!printer) {
    Fail(ConfigFilePath() + ": the default printer is record " + std::to_string(chosen) +
         ", which holds no printer (see " + ProgramName() + " --check)");
    return false;
  }
  // The configuration state is filled only once both records are found, so a failure leaves it
  // untouched; DeriveCodeBytes runs after the buffers are set.
  configState.HeaderBuffer = *header;
  configState.PrinterBuffer = *printer;
  configState.ExportLinesPerPage = printer->LinesPerPage;
  DeriveCodeBytes();
  return true;
}

bool WriteToStandardOutput(std::string_view text) {
  // The flush runs even after a short write, and both must succeed for true.
  const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && ok;
}

int RunBatchMode(const SetupCommandLine& commandLine, const std::string& folder,
                 const std::string& name) {
  // Named first so every later error line carries the name, and started before any mode touches
  // the catalogue.
  SetProgramName(name);
  StartBatchSetup(folder);
  switch (commandLine.mode) {
    case SetupMode::kList:
      return batch::List(commandLine.json);
    case SetupMode::kCheck:
      return batch::Check();
    case SetupMode::kSelect:
      return batch::Select(commandLine.printer);
    case SetupMode::kDelete:
      return batch::Delete(commandLine.printer);
    case SetupMode::kAdd:
      return batch::Add(commandLine.printer, commandLine.fields);
    case SetupMode::kEdit:
      return batch::Edit(commandLine.printer, commandLine.fields);
    case SetupMode::kImport:
      return batch::Import(commandLine.importFrom, commandLine.replace);
    case SetupMode::kExport:
      if (commandLine.exportTo) {
        // Refused before any export path is chosen, so no form of the name can write over the
        // catalogue's data files.
        if (const auto own = batch::CatalogueFileNamedBy(*commandLine.exportTo)) {
          return batch::Fail(*commandLine.exportTo + " names the catalogue's " + *own +
                             "; the export is not written over it");
        }
      }
      // No destination, or one naming fbprint.cfg, takes the export under the lock; every other
      // path takes the export that only reads.
      if (!commandLine.exportTo || batch::IsCatalogueExport(*commandLine.exportTo)) {
        return batch::ExportToCatalogue();
      }
      return batch::ExportTo(*commandLine.exportTo);
    // The interactive mode is not run here: it ends in the failing line below.
    case SetupMode::kInteractive:
      break;
  }
  return batch::Fail("no mode to run");
}

}  // namespace setup::batch
