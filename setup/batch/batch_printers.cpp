// The modes that make printers: --add, --edit and --import. Everything the
// user gave is checked and the whole new movie.cfg made before it is written
// in one step, under the catalogue's lock; the run then ends as the
// interactive program's does, with the header and the export written back.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalogue/catalogue_printers.h"
#include "catalogue/config_file.h"
#include "catalogue/printer_words.h"
#include "catalogue/program_name.h"
#include "platform/host/replace_file.h"
#include "setup/batch/batch_common.h"

namespace setup::batch {

using namespace catalogue;

namespace {

// The JSON to import, from a file or standard input, no larger than a
// listing can be.
bool ReadImportText(const std::string& from, std::string* text, std::string* error) {
  const bool standardInput = from == "-";
  const std::string name = standardInput ? "standard input" : from;
  const int fd = standardInput ? STDIN_FILENO : open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  ssize_t got = 0;
  text->clear();
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || text->size() + static_cast<size_t>(got) > kLargestPrinterJson) {
      *error = got < 0 ? "cannot read " + name + ": " + std::strerror(errno)
                       : name + " is larger than the listing of any catalogue";
      if (!standardInput) close(fd);
      return false;
    }
    text->append(buffer, static_cast<size_t>(got));
  }
  if (!standardInput) close(fd);
  return true;
}

// movie.cfg replaced by the bytes in one step (made new when there was
// none), then the end of the run; the exit status. `say` puts the line of
// what was done on standard output.
int WriteCatalogue(const CatalogueWrite& write, bool say = false) {
  std::string error;
  platform::host::ReplacementFile out;
  if (!ReplaceConfigFile(write.bytes, &out, &error)) {
    if (!out.InPlace()) return Fail(error);
    // In place, if not yet surely on disk: the run still ends as it should.
    Note(error);
    WriteBack(0);
    return 1;
  }
  const int status = WriteBack(0);
  if (status == 0 && say && !WriteToStandardOutput(write.done + "\n")) {
    return Fail("cannot write to standard output");
  }
  return status;
}

std::string Refused(const std::string& why) {
  return ConfigFilePath() + ": " + why + "; nothing was written";
}

}  // namespace

int Add(const std::string& name, const PrinterOptions& fields) {
  PrinterOptions named = fields;
  named.name = name;
  PrinterChange change;
  std::string error;
  // The name is --add's own: a refusal of it blames --add, and an empty one
  // names no printer.
  const std::string who = name.empty() ? "" : "printer \"" + EchoedValue(name) + "\"";
  if (!ChangeOfWords(named, who, &change, &error, "--add")) return Fail(error);
  const std::optional<CatalogueImage> image = TakeCatalogue();
  if (!image) return 1;
  const std::optional<CatalogueWrite> write = CatalogueWithNewPrinter(image->bytes, change, &error);
  if (!write) return Fail(Refused(error));
  // The record number tells one of two equal names from the other.
  return WriteCatalogue(*write, true);
}

int Edit(const std::string& printer, const PrinterOptions& fields) {
  PrinterChange change;
  std::string error;
  if (!ChangeOfWords(fields, "printer \"" + EchoedValue(printer) + "\"", &change, &error)) {
    return Fail(error);
  }
  const std::optional<CatalogueImage> image = TakeCatalogue();
  if (!image) return 1;
  const int32_t record = FindPrinterRecord(*image, printer);
  if (record == 0) return 1;
  const std::optional<CatalogueWrite> write =
      CatalogueWithChangedPrinter(image->bytes, record, change, &error);
  if (!write) return Fail(Refused(error));
  return WriteCatalogue(*write);
}

int Import(const std::string& from, bool replace) {
  std::string text;
  std::string error;
  if (!ReadImportText(from, &text, &error)) return Fail(error);
  const std::optional<std::vector<ImportedPrinter>> printers = ReadPrinterJson(text, &error);
  const std::string source = from == "-" ? "standard input" : from;
  if (!printers) return Fail(source + ": " + error + "; nothing was imported");
  if (!TakeCatalogueLock()) return 1;
  bool missing = false;
  const std::optional<CatalogueImage> image = ReadCatalogueImage(&error, &missing);
  // A new catalogue needs no question when it is to hold exactly these printers.
  if (!image && missing && !replace) {
    return Fail(ConfigFilePath() + " is missing (" + ProgramName() + " --import --replace " +
                EchoedValue(from) + " creates it with these printers)");
  }
  if (!image && !(missing && replace)) return Fail(error);
  std::optional<std::span<const uint8_t>> file;
  if (image) file = image->bytes;
  const std::optional<CatalogueWrite> write = CatalogueWithImport(file, *printers, replace, &error);
  if (!write) return Fail(source + ": " + error + "; nothing was imported");
  return WriteCatalogue(*write);
}

}  // namespace setup::batch
