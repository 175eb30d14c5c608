// Fuzzes the listing of a movie.cfg that came from elsewhere, with its code
// conversions, as text and as JSON. The JSON is read back by a strict parser
// and must give every printer's values as they are stored.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "catalogue/catalogue_image.h"
#include "catalogue/code_notation.h"
#include "catalogue/printer_listing.h"
#include "platform/cp437.h"

namespace {

using nlohmann::json;

void Require(bool condition) {
  if (!condition) std::abort();
}

// What a JSON string of the stored text reads as: trailing blanks dropped,
// control bytes as themselves, the rest as code page 437 glyphs.
std::string Decoded(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
  std::string text;
  for (const char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      text += c;
    } else {
      platform::AppendUtf8(text, platform::Cp437ToUnicode(b));
    }
  }
  return text;
}

void RequireCodes(const json& codes, const catalogue::PrinterRecord& p) {
  Require(codes.is_array() && codes.size() == catalogue::kCodeSlots);
  for (int slot = 1; slot <= catalogue::kCodeSlots; ++slot) {
    const json& code = codes[static_cast<size_t>(slot - 1)];
    Require(code.is_object() && code.size() == 4);
    Require(code.at("code") == std::string(catalogue::CodeSlotName(slot)));
    Require(code.at("text") == Decoded(p.Code(slot).View()));
    const catalogue::NotationConversions* conv =
        catalogue::ConversionsFor(p.CodeModes[static_cast<size_t>(slot - 1)]);
    const catalogue::CodeBytes bytes =
        conv != nullptr ? conv->toBytes(p.Code(slot)) : catalogue::CodeBytes{};
    const json& listed = code.at("bytes");
    Require(listed.is_array() && listed.size() == bytes.Size());
    for (size_t k = 0; k < bytes.Size(); ++k) {
      Require(listed[k] == static_cast<uint8_t>(bytes.chars[k]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  catalogue::CatalogueImage image;
  image.bytes.assign(data, data + size);
  const auto printers = catalogue::ListPrinters(image);
  const std::string lines = catalogue::PrinterLines(printers);
  // Every printer on a line of its own: no field may break one.
  size_t breaks = 0;
  for (const char c : lines) breaks += c == '\n' ? 1 : 0;
  if (breaks != printers.size()) std::abort();

  const json parsed = json::parse(catalogue::PrinterJson(printers), nullptr, false);
  Require(!parsed.is_discarded() && parsed.is_array() && parsed.size() == printers.size());
  for (size_t i = 0; i < printers.size(); ++i) {
    const json& listed = parsed[i];
    const catalogue::PrinterRecord& p = printers[i].printer;
    Require(listed.is_object() && listed.size() == 6);
    Require(listed.at("record") == printers[i].record);
    Require(listed.at("default") == printers[i].isDefault);
    Require(listed.at("name") == Decoded(p.PrinterName.View()));
    Require(listed.at("linesPerPage") == p.LinesPerPage);
    Require(listed.at("port").is_string());
    RequireCodes(listed.at("codes"), p);
  }
  return 0;
}
