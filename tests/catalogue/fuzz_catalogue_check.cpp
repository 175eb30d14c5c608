// Fuzzes the checker of a movie.cfg that came from elsewhere, the deletion of
// a printer, which renumbers what the file's bytes point at, and the writes of
// --add, --edit and --import: all work on the bytes alone, so this target runs
// fast enough to cover them deeply.
//
// The input is a catalogue, optionally followed by kScriptMark and a script:
// its first byte chooses the write, the rest is the JSON to import or the
// words of --add/--edit, one a line (name, lines, port, then codes).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_delete.h"
#include "catalogue/catalogue_image.h"
#include "catalogue/catalogue_printers.h"
#include "catalogue/config_records.h"
#include "catalogue/printer_listing.h"

namespace {

constexpr std::string_view kScriptMark = "\n#script\n";
constexpr size_t kRecord = catalogue::kConfigRecordLength;

void CheckAndDelete(std::span<const uint8_t> file, const uint8_t* data, size_t size) {
  // A missing header or printer record is reported where it would begin.
  const size_t lastOffset = std::max<size_t>(size, 2 * kRecord);
  const std::vector<catalogue::CatalogueProblem> problems = catalogue::CheckCatalogue(file);
  for (const catalogue::CatalogueProblem& p : problems) {
    if (p.offset > lastOffset || p.what.empty()) std::abort();
  }

  // The record to delete comes from the last byte: any printer, or none.
  const auto records = static_cast<int32_t>(size / kRecord);
  const int32_t record = size == 0 ? 0 : 1 + data[size - 1] % std::max(records, 1);
  std::string error;
  const auto rest = catalogue::CatalogueWithoutPrinter(file, record, &error);
  if (!rest) {
    if (error.empty()) std::abort();
    return;
  }
  if (record < 2 || record >= records || rest->size() != size - kRecord) std::abort();
  // A sound file stays sound: every number that pointed at a record follows it.
  if (problems.empty() && !catalogue::CheckCatalogue(*rest).empty()) std::abort();
}

// Whether every printer's port and notations name something: what --check
// asks of a printer that a write took as given.
bool AllNamed(const std::vector<uint8_t>& file) {
  const catalogue::CatalogueImage image{file};
  for (int32_t r = catalogue::kFirstPrinter; r < image.WholeRecords(); ++r) {
    const catalogue::PrinterRecord p = *catalogue::PrinterAt(image, r);
    if (p.PrinterPort > catalogue::kGeneric) return false;
    for (const uint8_t n : p.CodeModes) {
      if (catalogue::ConversionsFor(n) == nullptr) return false;
    }
  }
  return true;
}

catalogue::PrinterWords WordsOf(std::string_view text) {
  catalogue::PrinterWords words;
  for (int field = 0; !text.empty(); ++field) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string line(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (field == 0) words.name = line;
    if (field == 1 && !line.empty()) words.lines = line;
    if (field == 2 && !line.empty()) words.port = line;
    if (field >= 3) words.codes.push_back(line);
  }
  return words;
}

void Write(std::span<const uint8_t> file, std::string_view script) {
  if (script.empty()) return;
  const auto op = static_cast<uint8_t>(script[0]) % 4;
  script.remove_prefix(1);
  std::string error;
  std::optional<catalogue::CatalogueWrite> write;
  const bool replace = op == 3;
  if (op <= 1) {
    catalogue::PrinterChange change;
    if (!catalogue::ChangeOfWords(WordsOf(script), "printer", &change, &error)) {
      if (error.empty()) std::abort();
      return;
    }
    if (op == 0 && !change.name) return;  // --add always has a name
    const int32_t record = script.empty() ? 2 : 2 + static_cast<uint8_t>(script.back()) % 8;
    write = op == 0 ? catalogue::CatalogueWithNewPrinter(file, change, &error)
                    : catalogue::CatalogueWithChangedPrinter(file, record, change, &error);
  } else {
    const auto printers = catalogue::ReadPrinterJson(script, &error);
    if (!printers) {
      if (error.empty() || error.find('\n') != std::string::npos) std::abort();
      return;
    }
    write = catalogue::CatalogueWithImport(file, *printers, replace, &error);
  }
  if (!write) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return;
  }
  const std::vector<uint8_t>& out = write->bytes;
  if (out.size() % kRecord != 0 && out.size() != file.size()) std::abort();
  // A sound catalogue stays sound.
  if (catalogue::CheckCatalogue(file).empty() && AllNamed(out) &&
      !catalogue::CheckCatalogue(out).empty()) {
    std::abort();
  }
  if (!replace) return;
  // Whatever --list --json writes of what an import made, --import takes
  // back, to the same bytes.
  const std::string listed =
      catalogue::PrinterJson(catalogue::ListPrinters(catalogue::CatalogueImage{out}));
  const auto again = catalogue::ReadPrinterJson(listed, &error);
  if (!again) std::abort();
  const auto same = catalogue::CatalogueWithImport(out, *again, true, &error);
  if (!same || same->bytes != out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  CheckAndDelete(input, data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t mark = text.find(kScriptMark);
  if (mark == std::string_view::npos) return 0;
  Write(input.first(mark), text.substr(mark + kScriptMark.size()));
  return 0;
}
