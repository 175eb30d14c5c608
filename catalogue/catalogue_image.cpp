#include "catalogue/catalogue_image.h"

#include "catalogue/config_file.h"
#include "catalogue/program_name.h"
#include "platform/machine.h"

namespace catalogue {

namespace {

std::string Reason(int dosError) {
  const platform::DosFailure failure = platform::dos().LastFailure();
  if (failure.Known() && !failure.reason.empty()) return failure.reason;
  return "DOS error " + std::to_string(dosError);
}

}  // namespace

std::optional<CatalogueImage> ReadCatalogueImage(std::string* error, bool* missing) {
  auto& dos = platform::dos();
  const std::string path = ConfigFilePath();
  platform::FileHandle file = platform::kNoHandle;
  const int opened = dos.OpenFound(path, platform::OpenMode::kRead, &file);
  if (missing != nullptr) *missing = opened == platform::dos_error::kFileNotFound;
  if (opened == platform::dos_error::kFileNotFound) {
    *error = path + " is missing (run " + ProgramName() + " once to create it)";
    return std::nullopt;
  }
  if (opened != platform::dos_error::kOk) {
    // Named as it was found, in its letter case.
    const platform::DosFailure failure = dos.LastFailure();
    *error = "cannot open " + (failure.path.empty() ? path : failure.path) + ": " + Reason(opened);
    return std::nullopt;
  }
  CatalogueImage image;
  uint32_t size = 0;
  int result = dos.FileSize(file, &size);
  if (result == platform::dos_error::kOk && size > kLargestCatalogueBytes) {
    *error = path + " is too large for a catalogue (" + std::to_string(size) + " bytes)";
    dos.Close(file);
    return std::nullopt;
  }
  if (result == platform::dos_error::kOk) {
    image.bytes.resize(size);
    size_t got = 0;
    result = dos.Read(file, image.bytes.data(), image.bytes.size(), &got);
    // A file that shrank while it was read is taken as far as it came.
    image.bytes.resize(got);
  }
  dos.Close(file);
  if (result != platform::dos_error::kOk) {
    *error = "cannot read " + path + ": " + Reason(result);
    return std::nullopt;
  }
  return image;
}

std::optional<ConfigHeader> HeaderOf(const CatalogueImage& image) {
  if (!image.HasRecord(kHeaderRecord)) return std::nullopt;
  return DecodeConfigHeader(image.Record(kHeaderRecord));
}

std::optional<PrinterRecord> PrinterAt(const CatalogueImage& image, int32_t n) {
  if (n < kFirstPrinter || !image.HasRecord(n)) return std::nullopt;
  return DecodePrinterRecord(image.Record(n));
}

}  // namespace catalogue
