// The modes that only read the catalogue: they may run beside an interactive
// setup, and never write a file of the catalogue.

#include "setup/batch_common.h"
#include "setup/catalogue_check.h"
#include "setup/config_file.h"
#include "setup/printer_export.h"
#include "setup/printer_listing.h"
#include "setup/program_name.h"

namespace config::batch {

// Reads the catalogue without the lock and refuses a file that has no header. It writes either
// JSON or plain lines.
int List(bool json) {
  const std::optional<CatalogueImage> image = ReadCatalogue();
  if (!image) return 1;
  if (!HeaderOf(*image))
    return Fail(ConfigFilePath() + " holds no header record (see " + ProgramName() + " --check)");
  const std::vector<ListedPrinter> printers = ListPrinters(*image);
  if (!WriteToStandardOutput(json ? PrinterJson(printers) : PrinterLines(printers))) {
    return Fail("cannot write to standard output");
  }
  return 0;
}

int Check() {
  const std::optional<CatalogueImage> image = ReadCatalogue();
  if (!image) return 1;
  // Each problem becomes one line of the form "file: record R, offset O: what". The exit status is
  // 1 whenever any problem is found, even though the report itself was written.
  const std::vector<CatalogueProblem> problems = CheckCatalogue(image->bytes);
  const std::string file = ConfigFilePath();
  std::string report;
  for (const CatalogueProblem& p : problems) {
    report += file + ": record " + std::to_string(p.record) + ", offset " +
              std::to_string(p.offset) + ": " + p.what + "\n";
  }
  if (problems.empty()) report = file + ": no problems found\n";
  if (!WriteToStandardOutput(report)) return Fail("cannot write to standard output");
  return problems.empty() ? 0 : 1;
}

int ExportTo(const std::string& destination) {
  const std::optional<CatalogueImage> image = ReadCatalogue();
  if (!image || !LoadDefaultPrinter(*image)) return 1;
  // "-" means standard output. Any other destination is written through a partial file that is
  // renamed into place.
  if (destination == "-") {
    if (!WriteToStandardOutput(PrinterExportText())) return Fail("cannot write to standard output");
    return 0;
  }
  if (!WritePrinterExportTo(destination)) return Fail("cannot write " + destination);
  return 0;
}

}  // namespace config::batch
