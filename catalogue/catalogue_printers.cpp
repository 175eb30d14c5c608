/*
 * Builds the bytes of a changed movie.cfg in memory and writes nothing. Each public function opens
 * the given bytes as a CatalogueEdit, applies a PrinterChange to one or more PrinterRecords, and
 * ends through Finished, which refuses when the header's default record holds no printer. Names
 * are compared with trailing blanks trimmed, so a padded 20-cell name matches its plain form. A
 * refusal returns nullopt with *error set; otherwise the caller gets the whole new file and a
 * one-line `done` to show.
 */
#include "catalogue/catalogue_printers.h"

#include <map>

#include "catalogue/catalogue_edit.h"
#include "catalogue/printer_words.h"
#include "catalogue/program_name.h"

namespace catalogue {

namespace {

// Stored names are padded with blanks to 20 cells; trimming makes "Laser" and "Laser" followed by
// 15 blanks the same key.
std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string NameOf(const PrinterRecord& printer) {
  return std::string(TrimmedRight(printer.PrinterName.View()));
}

std::string Quoted(const PrinterRecord& printer) {
  return "\"" + EscapedText(NameOf(printer)) + "\"";
}

// {3, 7, 9} gives "3, 7, 9"; an empty list gives an empty string.
std::string RecordList(const std::vector<int32_t>& records) {
  std::string list;
  for (const int32_t r : records) list += (list.empty() ? "" : ", ") + std::to_string(r);
  return list;
}

// The printer records of the file by name.
std::map<std::string, std::vector<int32_t>> RecordsByName(const CatalogueEdit& edit) {
  std::map<std::string, std::vector<int32_t>> byName;
  // Records are visited in rising order, so each name's vector lists its records in ascending
  // order.
  for (int32_t r = kFirstPrinter; r < edit.Records(); ++r) {
    byName[NameOf(edit.Printer(r))].push_back(r);
  }
  return byName;
}

std::string FullError() {
  return "it holds " + std::to_string(kMostPrinters) + " printers, the most a catalogue can";
}

// The write, unless the default printer would be no printer: the end of
// every run reads it for the export.
std::optional<CatalogueWrite> Finished(const CatalogueEdit& edit, std::string done,
                                       std::string* error) {
  // This is checked after the edit, so a rename or import that leaves the header naming a record
  // without a printer fails the whole write.
  const int16_t chosen = edit.Header().DefaultPrinterRecord;
  if (!edit.HoldsPrinter(chosen)) {
    *error = "the default printer is record " + std::to_string(chosen) +
             ", which holds no printer (see " + ProgramName() + " --check)";
    return std::nullopt;
  }
  return CatalogueWrite{edit.Bytes(), std::move(done)};
}

}  // namespace

std::optional<CatalogueWrite> CatalogueWithNewPrinter(std::span<const uint8_t> file,
                                                      const PrinterChange& change,
                                                      std::string* error) {
  std::optional<CatalogueEdit> edit = CatalogueEdit::Of(file, error);
  if (!edit) return std::nullopt;
  PrinterRecord printer = NewPrinterRecord();
  ApplyPrinterChange(change, &printer);
  // The namesakes are taken before Add, so the new record is never among them.
  const std::vector<int32_t> namesakes = RecordsByName(*edit)[NameOf(printer)];
  const int32_t record = edit->Add(printer);
  // Add gives 0 when the file cannot take another record.
  if (record == 0) {
    *error = FullError();
    return std::nullopt;
  }
  std::string done = "added " + Quoted(printer) + " as record " + std::to_string(record);
  // Namesakes {4} give "; record 4 has that name too"; {4, 9} give "; records 4, 9 have that name
  // too".
  if (!namesakes.empty()) {
    done += namesakes.size() == 1 ? "; record " : "; records ";
    done += RecordList(namesakes) + (namesakes.size() == 1 ? " has" : " have") + " that name too";
  }
  return Finished(*edit, std::move(done), error);
}

std::optional<CatalogueWrite> CatalogueWithChangedPrinter(std::span<const uint8_t> file,
                                                          int32_t record,
                                                          const PrinterChange& change,
                                                          std::string* error) {
  std::optional<CatalogueEdit> edit = CatalogueEdit::Of(file, error);
  if (!edit) return std::nullopt;
  if (!edit->HoldsPrinter(record)) {
    *error = "record " + std::to_string(record) + " holds no printer";
    return std::nullopt;
  }
  // The record is read, changed and put back whole, so fields the change leaves out keep their
  // stored values.
  PrinterRecord printer = edit->Printer(record);
  ApplyPrinterChange(change, &printer);
  edit->Put(record, printer);
  // The header names the default printer; a rename that left it behind would
  // be a damaged catalogue.
  if (change.name && edit->Header().DefaultPrinterRecord == record) edit->MakeDefault(record);
  return Finished(*edit, "changed record " + std::to_string(record) + " (" + Quoted(printer) + ")",
                  error);
}

std::optional<CatalogueWrite> CatalogueWithImport(
    const std::optional<std::span<const uint8_t>>& file,
    const std::vector<ImportedPrinter>& printers, bool replace, std::string* error) {
  // With no file the import starts from a new catalogue instead.
  std::optional<CatalogueEdit> edit =
      file ? CatalogueEdit::Of(*file, error) : std::optional(CatalogueEdit::New());
  if (!edit) return std::nullopt;
  // Checked after opening, so a frame error on the file is reported first.
  if (replace && printers.empty()) {
    *error = "no printer to import: a catalogue holds at least one";
    return std::nullopt;
  }
  std::map<std::string, std::vector<int32_t>> inFile;
  if (replace) {
    // inFile then stays empty, so every imported printer is added by the second loop.
    edit->DropPrinters();
  } else {
    inFile = RecordsByName(*edit);
    // This first pass checks every imported printer before any record is touched.
    std::map<std::string, const ImportedPrinter*> imported;
    for (const ImportedPrinter& p : printers) {
      const std::string name(TrimmedRight(p.fields.name->View()));
      // emplace keeps the first printer of a name, so `seen` names the earlier label in the
      // message.
      const auto [seen, fresh] = imported.emplace(name, &p);
      if (!fresh) {
        *error = seen->second->label + " and " + p.label +
                 " have one name; which should replace the catalogue's? (--replace keeps both)";
        return std::nullopt;
      }
      // operator[] inserts an empty vector for a name the file lacks, which the second loop reads
      // as an add.
      const std::vector<int32_t>& there = inFile[name];
      if (there.size() > 1) {
        *error = p.label + ": the catalogue has " + std::to_string(there.size()) +
                 " printers of that name (records " + RecordList(there) +
                 "); which should it replace? (--edit one of them by its record first)";
        return std::nullopt;
      }
    }
  }
  int32_t first = 0;
  int32_t chosen = 0;
  int added = 0;
  int replaced = 0;
  for (const ImportedPrinter& p : printers) {
    const std::vector<int32_t>& there = inFile[std::string(TrimmedRight(p.fields.name->View()))];
    int32_t record = 0;
    // A matched name has exactly one record here, since the first pass refused two or more.
    if (!there.empty()) {
      record = there.front();
      PrinterRecord printer = edit->Printer(record);
      ApplyPrinterChange(p.fields, &printer);
      edit->Put(record, printer);
      ++replaced;
    } else {
      PrinterRecord printer = NewPrinterRecord();
      ApplyPrinterChange(p.fields, &printer);
      record = edit->Add(printer);
      // Returning here drops the records already changed in edit, so a full file mid-import writes
      // nothing.
      if (record == 0) {
        *error = p.label + ": the catalogue is full: " + FullError();
        return std::nullopt;
      }
      ++added;
    }
    // The first imported printer's record, whether added or replaced; only used as a fallback
    // default when replacing.
    if (first == 0) first = record;
    // When several printers are marked default, the last one wins.
    if (p.isDefault) chosen = record;
  }
  // A merge with no printer marked default leaves the header's default as it was.
  if (chosen == 0 && replace) chosen = first;
  if (chosen != 0) edit->MakeDefault(chosen);
  // Three printers merged with one name already in the file give "imported 3 printers: 1 replaced,
  // 2 added".
  std::string done = "imported " + std::to_string(printers.size()) +
                     (printers.size() == 1 ? " printer" : " printers");
  if (!replace) {
    done += ": " + std::to_string(replaced) + " replaced, " + std::to_string(added) + " added";
  }
  return Finished(*edit, std::move(done), error);
}

}  // namespace catalogue
