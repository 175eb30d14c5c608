#include "catalogue/catalogue_check.h"

#include <algorithm>

#include "catalogue/catalogue_edit.h"
#include "catalogue/catalogue_image.h"
#include "catalogue/config_records.h"
#include "catalogue/printer_words.h"
#include "platform/cp437.h"
#include "platform/little_endian.h"

namespace catalogue {

namespace {

constexpr size_t kRecord = kConfigRecordLength;
constexpr size_t kTextWidth = 20;

std::string Quoted(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  std::string quoted = "\"";
  quoted += platform::Cp437ToUtf8(cp437);
  quoted += '"';
  return quoted;
}

class Checker {
 public:
  Checker(std::span<const uint8_t> file, CatalogueState state)
      : file_(file),
        settled_(state == CatalogueState::kClosed),
        records_(static_cast<int32_t>(file.size() / kRecord)) {}

  std::vector<CatalogueProblem> Run() {
    if (settled_ && file_.size() % kRecord != 0) {
      Report(records_, static_cast<size_t>(records_) * kRecord,
             "the file ends in a part record of " + std::to_string(file_.size() % kRecord) +
                 " bytes (" + std::to_string(file_.size()) + " bytes is not a multiple of " +
                 std::to_string(kRecord) + ")");
    }
    if (records_ > kLastPossibleRecord + 1) {
      // Its count, record 0 included, no longer fits the header's word.
      const int32_t past = kLastPossibleRecord + 1;
      Report(past, At(past, 0),
             "record " + std::to_string(past) + " lies past " +
                 std::to_string(kLastPossibleRecord) + ", the last record a catalogue holds (" +
                 std::to_string(kMostPrinters) + " printers)");
    }
    if (records_ == 0) {
      Report(0, 0, "no record-file header (record 0)");
    } else {
      if (settled_) CheckFrame();
      if (records_ <= kHeaderRecord) {
        Report(kHeaderRecord, kRecord, "no header record (record 1)");
      } else {
        CheckHeaderRecord();
      }
      if (records_ <= kFirstPrinter) {
        Report(kFirstPrinter, kFirstPrinter * kRecord, "no printer record (record 2)");
      }
      for (int32_t r = kFirstPrinter; r < records_; ++r) CheckPrinter(r);
    }
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return std::move(problems_);
  }

 private:
  void Report(int32_t record, size_t offset, std::string what) {
    problems_.push_back({record, offset, std::move(what)});
  }
  size_t At(int32_t record, size_t offset) const {
    return static_cast<size_t>(record) * kRecord + offset;
  }

  // Record 0: the counts and the free chain.
  void CheckFrame() {
    const int16_t freeHead = WordAt(file_, 0);
    const int16_t freeCount = WordAt(file_, 2);
    const int16_t indexRoot = WordAt(file_, 4);
    const int16_t storedCount = WordAt(file_, 6);
    if (storedCount != records_) {
      Report(0, 6,
             "the header counts " + std::to_string(storedCount) + " records; the file holds " +
                 std::to_string(records_));
    }
    if (indexRoot != 0) {
      Report(0, 4, "index root " + std::to_string(indexRoot) + " in a file that is no index");
    }
    if (freeCount < 0) Report(0, 2, "negative free count " + std::to_string(freeCount));

    // Each link stands in the first two bytes of the record before it (of
    // record 0 for the head).
    std::vector<bool> onChain(static_cast<size_t>(records_), false);
    int32_t from = 0;
    int16_t link = freeHead;
    int32_t length = 0;
    while (link != kChainEnd) {
      const std::string where =
          from == 0 ? "the free chain starts at record " : "the free chain goes on to record ";
      if (link == kHeaderRecord) {
        Report(from, At(from, 0), where + "1, the header record");
        return;
      }
      if (link < kHeaderRecord || link >= records_) {
        const std::string why = link >= records_
                                    ? ", past the last record " + std::to_string(records_ - 1)
                                    : ", which no record can be";
        Report(from, At(from, 0), where + std::to_string(link) + why);
        return;
      }
      if (onChain[static_cast<size_t>(link)]) {
        Report(from, At(from, 0), "the free chain loops back to record " + std::to_string(link));
        return;
      }
      onChain[static_cast<size_t>(link)] = true;
      ++length;
      from = link;
      link = WordAt(file_, At(from, 0));
    }
    if (freeCount >= 0 && freeCount != length) {
      Report(0, 2,
             "the free count is " + std::to_string(freeCount) + "; the chain holds " +
                 std::to_string(length) + " records");
    }
  }

  void CheckLength(int32_t record, size_t offset, std::string_view field) {
    const uint8_t length = file_[At(record, offset)];
    if (length > kTextWidth) {
      Report(record, At(record, offset),
             "length byte " + std::to_string(length) + " of the " + std::string(field) +
                 " is over " + std::to_string(kTextWidth));
    }
  }

  void CheckHeaderRecord() {
    for (size_t offset : header_offset::kTexts) {
      CheckLength(kHeaderRecord, offset,
                  offset == header_offset::kDefaultName ? "default printer name"
                                                        : "catalogue setting text");
    }
    const ConfigHeader header =
        DecodeConfigHeader(std::span<const uint8_t, kRecord>(file_.data() + kRecord, kRecord));
    const int16_t chosen = header.DefaultPrinterRecord;
    if (chosen < kFirstPrinter || chosen >= records_) {
      const std::string printers =
          records_ > kFirstPrinter ? "the printers are records 2 to " + std::to_string(records_ - 1)
                                   : "the file holds no printer";
      Report(kHeaderRecord, At(kHeaderRecord, header_offset::kDefaultRecord),
             "the default printer is record " + std::to_string(chosen) + "; " + printers);
      return;
    }
    const PrinterRecord printer = DecodePrinterRecord(
        std::span<const uint8_t, kRecord>(file_.data() + At(chosen, 0), kRecord));
    const std::string named = Quoted(header.DefaultPrinterName.View());
    const std::string stored = Quoted(printer.PrinterName.View());
    if (settled_ && named != stored) {
      Report(kHeaderRecord, At(kHeaderRecord, header_offset::kDefaultName),
             "the default printer is named " + named + " but record " + std::to_string(chosen) +
                 " is " + stored);
    }
  }

  // A name is a line of fbprint.cfg; a control byte in it (an old file's,
  // from before names were checked) breaks that line.
  void CheckNameBytes(int32_t r) {
    if (OnFreeChain(r)) return;  // its first bytes are a link, not a name
    const size_t field = At(r, printer_offset::kName);
    const size_t length = std::min<size_t>(file_[field], kTextWidth);
    const std::string_view name(reinterpret_cast<const char*>(file_.data() + field + 1), length);
    const size_t at = FirstControlByte(name);
    if (at == std::string_view::npos) return;
    Report(r, field + 1 + at,
           "the printer name \"" + EscapedText(name) + "\" holds the control character " +
               EscapedText(name.substr(at, 1)) + ", which breaks its line in fbprint.cfg");
  }

  void CheckPrinter(int32_t r) {
    CheckLength(r, printer_offset::kName, "printer name");
    CheckNameBytes(r);
    for (int slot = 1; slot <= kCodeSlots; ++slot) {
      const size_t i = static_cast<size_t>(slot - 1);
      const std::string code(CodeSlotName(slot));
      CheckLength(r, printer_offset::kCodeTexts[i], code + " code");
      const uint8_t notation = file_[At(r, printer_offset::kCodeModes + i)];
      if (ConversionsFor(notation) == nullptr) {
        Report(r, At(r, printer_offset::kCodeModes + i),
               "notation byte " + std::to_string(notation) + " of the " + code +
                   " code names none (1 Numeric, 2 Hex, 3 Ascii)");
      }
    }
    const uint8_t port = file_[At(r, printer_offset::kPort)];
    if (port > kGeneric) {
      Report(r, At(r, printer_offset::kPort),
             "port byte " + std::to_string(port) + " names none (0 Lpt1, 1 Lpt2, 2 Generic)");
    }
  }

  // Whether the free chain, followed from record 0 as far as it leads to
  // records inside the file, passes record r.
  bool OnFreeChain(int32_t r) {
    if (chained_.empty()) {
      chained_.assign(static_cast<size_t>(records_), false);
      for (int16_t link = WordAt(file_, 0);
           link >= kFirstPrinter && link < records_ && !chained_[static_cast<size_t>(link)];
           link = WordAt(file_, At(link, 0))) {
        chained_[static_cast<size_t>(link)] = true;
      }
    }
    return chained_[static_cast<size_t>(r)];
  }

  std::span<const uint8_t> file_;
  std::vector<bool> chained_;
  bool settled_;
  int32_t records_;
  std::vector<CatalogueProblem> problems_;
};

}  // namespace

std::vector<CatalogueProblem> CheckCatalogue(std::span<const uint8_t> file, CatalogueState state) {
  return Checker(file, state).Run();
}

}  // namespace catalogue
