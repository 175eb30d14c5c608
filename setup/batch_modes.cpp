/*
 * Shared helpers for the batch modes, and the dispatcher that runs one of them. RunBatchMode sets
 * the program name and starts the batch setup before it picks a mode, so every message from Fail
 * carries that name. The reading modes and the writing modes both use the helpers here to read the
 * catalogue, load its default printer into configState and write to standard output. An export
 * whose destination resolves to the catalogue's own export file is sent to the writing path, which
 * holds the lock.
 */
#include "setup/batch_modes.h"

#include <cstdio>
#include <filesystem>

#include "setup/batch_common.h"
#include "setup/batch_platform.h"
#include "setup/code_field.h"
#include "setup/config_file.h"
#include "setup/config_state.h"
#include "setup/program_name.h"

namespace config {

namespace batch {

namespace {

// The file's folder resolved (links, "..") and its name; empty when the
// folder does not exist.
std::filesystem::path Resolved(const std::filesystem::path& file) {
  // Only the folder is made canonical, so the file itself need not exist yet. A bare file name is
  // taken relative to ".".
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(
      file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), ec);
  return ec ? std::filesystem::path() : folder / file.filename();
}

// Whether FILE names the catalogue's own export, which is written only under
// the catalogue's lock.
bool IsCatalogueExport(const std::string& file) {
  // Two folders that cannot be resolved both give an empty path, so emptiness is tested first;
  // otherwise they would compare equal.
  const std::filesystem::path resolved = Resolved(file);
  return !resolved.empty() && resolved == Resolved(CataloguePath("fbprint.cfg"));
}

}  // namespace

// Prints "name: message" on stderr. The %.*s form is used because a string_view need not end in a
// NUL. It returns 1 so that callers can return the result as the mode's exit status.
int Fail(std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\n", ProgramName().c_str(), static_cast<int>(message.size()),
               message.data());
  return 1;
}

std::optional<CatalogueImage> ReadCatalogue() {
  std::string error;
  std::optional<CatalogueImage> image = ReadCatalogueImage(&error);
  if (!image) Fail(error);
  return image;
}

// Refuses when the header is missing or its default record holds no printer. Otherwise it copies
// the header, the printer and its lines per page into configState, and only then derives the code
// bytes, once both buffers hold the catalogue's values.
bool LoadDefaultPrinter(const CatalogueImage& image) {
  const std::optional<ConfigHeader> header = HeaderOf(image);
  if (!header) {
    Fail(ConfigFilePath() + " holds no header record (see " + ProgramName() + " --check)");
    return false;
  }
  const int16_t chosen = header->DefaultPrinterRecord;
  const std::optional<PrinterRecord> printer = PrinterAt(image, chosen);
  if (!printer) {
    Fail(ConfigFilePath() + ": the default printer is record " + std::to_string(chosen) +
         ", which holds no printer (see " + ProgramName() + " --check)");
    return false;
  }
  configState.HeaderBuffer = *header;
  configState.PrinterBuffer = *printer;
  configState.ExportLinesPerPage = printer->LinesPerPage;
  DeriveCodeBytes();
  return true;
}

bool WriteToStandardOutput(std::string_view text) {
  // The flush is attempted even after a short write. The result is true only when every byte was
  // written and the flush succeeded.
  const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && ok;
}

}  // namespace batch

int RunBatchMode(const SetupCommandLine& commandLine, const std::string& folder,
                 const std::string& name) {
  SetProgramName(name);
  StartBatchSetup(folder);
  switch (commandLine.mode) {
    case SetupMode::kList:
      return batch::List(commandLine.json);
    case SetupMode::kCheck:
      return batch::Check();
    case SetupMode::kSelect:
      return batch::Select(commandLine.printer);
    case SetupMode::kExport:
      // With no destination, or with a destination that is the catalogue's own export file, the
      // export goes through the locked write-back.
      if (!commandLine.exportTo || batch::IsCatalogueExport(*commandLine.exportTo)) {
        return batch::ExportToCatalogue();
      }
      return batch::ExportTo(*commandLine.exportTo);
    case SetupMode::kInteractive:
      break;
  }
  // The interactive mode is no batch mode, so it ends here with exit status 1.
  return batch::Fail("no mode to run");
}

}  // namespace config
