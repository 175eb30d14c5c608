#include "catalogue/catalogue_edit.h"

#include <algorithm>

#include "catalogue/free_chain.h"
#include "catalogue/program_name.h"
#include "platform/little_endian.h"

namespace catalogue {

namespace {

constexpr size_t kRecord = kConfigRecordLength;

size_t At(int32_t record) {
  return static_cast<size_t>(record) * kRecord;
}

}  // namespace

std::optional<CatalogueEdit> CatalogueEdit::Of(std::span<const uint8_t> file, std::string* error) {
  if (file.size() / kRecord <= static_cast<size_t>(kHeaderRecord)) {
    *error = "it holds no header record (see " + ProgramName() + " --check)";
    return std::nullopt;
  }
  if (!FreeChain(file)) {
    *error = "its free-record chain is damaged (see " + ProgramName() + " --check)";
    return std::nullopt;
  }
  return CatalogueEdit(std::vector<uint8_t>(file.begin(), file.end()));
}

CatalogueEdit CatalogueEdit::New() {
  std::vector<uint8_t> bytes(2 * kRecord, 0);
  platform::WriteLe16(&bytes[kFreeHeadAt], static_cast<uint16_t>(kChainEnd));
  CatalogueEdit edit(std::move(bytes));
  edit.PutRecord(kHeaderRecord, EncodeConfigHeader(NewConfigHeader()));
  return edit;
}

void CatalogueEdit::DropPrinters() {
  bytes_.resize(At(kFirstPrinter));
  platform::WriteLe16(&bytes_[kFreeHeadAt], static_cast<uint16_t>(kChainEnd));
  platform::WriteLe16(&bytes_[kFreeCountAt], static_cast<uint16_t>(0));
}

int32_t CatalogueEdit::Add(const PrinterRecord& printer) {
  const int32_t head = WordAt(bytes_, kFreeHeadAt);
  int32_t record = head;
  if (head == kChainEnd) {
    record = Records();
    if (record > kLastPossibleRecord) return 0;
    bytes_.resize(At(record + 1));  // over a part record the file may end in
  } else {
    // Of() found the chain sound, and what is taken from it leaves it so.
    platform::WriteLe16(&bytes_[kFreeHeadAt], static_cast<uint16_t>(WordAt(bytes_, At(head))));
    platform::WriteLe16(&bytes_[kFreeCountAt],
                        static_cast<uint16_t>(WordAt(bytes_, kFreeCountAt) - 1));
  }
  Put(record, printer);
  return record;
}

void CatalogueEdit::Put(int32_t record, const PrinterRecord& printer) {
  PutRecord(record, EncodePrinterRecord(printer));
}

void CatalogueEdit::MakeDefault(int32_t record) {
  ConfigHeader header = Header();
  // As the printer picker hands the name over: its text, the rest of the
  // field cleared.
  header.DefaultPrinterName = Text20(Printer(record).PrinterName.View());
  header.DefaultPrinterRecord = static_cast<int16_t>(record);
  PutRecord(kHeaderRecord, EncodeConfigHeader(header));
}

PrinterRecord CatalogueEdit::Printer(int32_t record) const {
  return DecodePrinterRecord(Record(record));
}

ConfigHeader CatalogueEdit::Header() const {
  return DecodeConfigHeader(Record(kHeaderRecord));
}

std::vector<uint8_t> CatalogueEdit::Bytes() const {
  std::vector<uint8_t> bytes = bytes_;
  platform::WriteLe16(&bytes[kStoredCountAt], static_cast<uint16_t>(Records()));
  return bytes;
}

std::span<const uint8_t, kConfigRecordLength> CatalogueEdit::Record(int32_t n) const {
  return std::span<const uint8_t, kRecord>(bytes_.data() + At(n), kRecord);
}

void CatalogueEdit::PutRecord(int32_t n, const RecordBytes& record) {
  std::copy(record.begin(), record.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(At(n)));
}

}  // namespace catalogue
