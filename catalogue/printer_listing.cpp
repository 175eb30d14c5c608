/*
 * Turns a catalogue image into the printer listing that scripts read. ListPrinters gathers each
 * record from 2 on and marks the one the header names as default. PrinterLines renders that vector
 * as tab-separated lines and PrinterJson as a JSON array. Both write code page 437 as UTF-8 with
 * control bytes escaped, and drop trailing blanks from names and code texts. The JSON form also
 * carries each slot's bytes, which BytesOf derives through the slot's notation conversions.
 */
#include "catalogue/printer_listing.h"

#include "catalogue/printer_words.h"
#include "platform/cp437.h"

namespace catalogue {

namespace {

// Only spaces are dropped, not tabs or other blanks; a text of nothing but spaces becomes empty.
std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Hex2(uint8_t b) {
  return ByteToHexPair(b);
}

// A JSON string of code page 437 text: printable bytes as their glyphs,
// control bytes escaped as the characters they are.
std::string JsonString(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\u00" + Hex2(b);
        } else {
          platform::AppendUtf8(out, platform::Cp437ToUnicode(b));
        }
    }
  }
  return out + "\"";
}

// The bytes the export would hold for the slot: none for a notation that
// names nothing, as a fresh run derives none.
CodeBytes BytesOf(const PrinterRecord& p, int slot) {
  // Slots count from 1 and CodeModes from 0, so slot 1 reads CodeModes[0]. A null conversion, for
  // a notation byte that names nothing, yields empty bytes.
  const NotationConversions* conv = ConversionsFor(p.CodeModes[static_cast<size_t>(slot - 1)]);
  return conv == nullptr ? CodeBytes{} : conv->toBytes(p.Code(slot));
}

}  // namespace

std::vector<ListedPrinter> ListPrinters(const CatalogueImage& image) {
  // With no header, the && is false for every record, so no printer is marked default.
  const std::optional<ConfigHeader> header = HeaderOf(image);
  std::vector<ListedPrinter> printers;
  // Records 0 and 1 are not listed, and the loop stops before WholeRecords().
  for (int32_t r = 2; r < image.WholeRecords(); ++r) {
    printers.push_back({r, header && header->DefaultPrinterRecord == r, *PrinterAt(image, r)});
  }
  return printers;
}

std::string PrinterLines(const std::vector<ListedPrinter>& printers) {
  std::string out;
  for (const ListedPrinter& l : printers) {
    const PrinterRecord& p = l.printer;
    // The name is passed untrimmed because EscapedText drops trailing spaces itself.
    out += std::to_string(l.record) + '\t' + (l.isDefault ? "*" : "-") + '\t' +
           EscapedText(p.PrinterName.View()) + '\t' + std::to_string(p.LinesPerPage) + '\t' +
           PortWord(p.PrinterPort);
    for (int slot = 1; slot <= kCodeSlots; ++slot) {
      out += '\t' + std::string(CodeSlotName(slot)) + '=' +
             NotationWord(p.CodeModes[static_cast<size_t>(slot - 1)]) + ':' +
             EscapedText(p.Code(slot).View());
    }
    // Each printer ends in a newline, so an empty vector gives an empty string.
    out += '\n';
  }
  return out;
}

std::string PrinterJson(const std::vector<ListedPrinter>& printers) {
  std::string out = "[";
  for (size_t i = 0; i < printers.size(); ++i) {
    const ListedPrinter& l = printers[i];
    const PrinterRecord& p = l.printer;
    // The first object follows "[" with only a newline and later ones a comma and a newline, so no
    // comma trails the last.
    out += i == 0 ? "\n" : ",\n";
    // Name and text are trimmed here because JsonString, unlike EscapedText, keeps trailing
    // blanks.
    out += "  {\"record\": " + std::to_string(l.record) +
           ", \"name\": " + JsonString(TrimmedRight(p.PrinterName.View())) +
           ", \"default\": " + (l.isDefault ? "true" : "false") +
           ", \"linesPerPage\": " + std::to_string(p.LinesPerPage) +
           ", \"port\": " + JsonString(PortWord(p.PrinterPort)) + ",\n   \"codes\": [";
    for (int slot = 1; slot <= kCodeSlots; ++slot) {
      out += slot == 1 ? "\n" : ",\n";
      out += "    {\"code\": " + JsonString(CodeSlotName(slot)) + ", \"notation\": " +
             JsonString(NotationWord(p.CodeModes[static_cast<size_t>(slot - 1)])) +
             ", \"text\": " + JsonString(TrimmedRight(p.Code(slot).View())) + ", \"bytes\": [";
      // The bytes are derived afresh from the slot's notation and text on each call, not read from
      // the record.
      const CodeBytes bytes = BytesOf(p, slot);
      for (size_t k = 0; k < bytes.Size(); ++k) {
        if (k > 0) out += ", ";
        // The cast to uint8_t makes a byte above 127 print as 128 to 255, not as a negative number
        // where char is signed.
        out += std::to_string(static_cast<uint8_t>(bytes.chars[k]));
      }
      out += "]}";
    }
    out += "\n   ]}";
  }
  // An empty list gives "[]" and a newline; otherwise the closing bracket stands on its own line.
  out += printers.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace catalogue
