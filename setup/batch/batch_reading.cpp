// The modes that only read the catalogue: they may run beside an interactive
// setup, and never write a file of the catalogue. While one reads, no setup
// can begin; one that was already at work is named in a line of its own.

#include "catalogue/catalogue_check.h"
#include "catalogue/config_file.h"
#include "catalogue/printer_export.h"
#include "catalogue/printer_listing.h"
#include "catalogue/program_name.h"
#include "setup/batch/batch_common.h"

namespace setup::batch {

using namespace catalogue;

namespace {

constexpr std::string_view kMayBeOutOfDate = "what this shows may be out of date";

}  // namespace

int List(bool json) {
  bool inUse = false;
  const std::optional<CatalogueImage> image = ReadSettledCatalogue(&inUse, kMayBeOutOfDate);
  if (!image) return 1;
  if (!HeaderOf(*image))
    return Fail(ConfigFilePath() + " holds no header record (see " + ProgramName() + " --check)");
  const std::vector<ListedPrinter> printers = ListPrinters(*image);
  if (!WriteToStandardOutput(json ? PrinterJson(printers) : PrinterLines(printers))) {
    return Fail("cannot write to standard output");
  }
  // Damage is what --check finds, less what a setup at work puts right when
  // it ends: a list beside one never calls its catalogue damaged.
  const std::vector<CatalogueProblem> problems =
      CheckCatalogue(image->bytes, CatalogueState::kOpenElsewhere);
  if (problems.empty()) return 0;
  const CatalogueProblem& first = problems.front();
  const std::string more =
      problems.size() > 1 ? " and " + std::to_string(problems.size() - 1) + " more" : "";
  return Fail(ConfigFilePath() + " is damaged: record " + std::to_string(first.record) + ", " +
              first.what + more + " (see " + ProgramName() + " --check)");
}

int Check() {
  // A running setup writes the record counts and the header record back only
  // when it ends: until then they disagree with its records by design.
  bool inUse = false;
  const std::optional<CatalogueImage> image = ReadSettledCatalogue(
      &inUse,
      "its record counts, free chain and default printer are written when it ends and are not "
      "checked; the printers may be out of date");
  if (!image) return 1;
  const std::vector<CatalogueProblem> problems = CheckCatalogue(
      image->bytes, inUse ? CatalogueState::kOpenElsewhere : CatalogueState::kClosed);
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
  bool inUse = false;
  const std::optional<CatalogueImage> image = ReadSettledCatalogue(&inUse, kMayBeOutOfDate);
  if (!image || !LoadDefaultPrinter(*image)) return 1;
  if (destination == "-") {
    if (!WriteToStandardOutput(PrinterExportText())) return Fail("cannot write to standard output");
    return 0;
  }
  std::string error;
  if (!WritePrinterExportTo(destination, &error)) return Fail(error);
  return 0;
}

}  // namespace setup::batch
