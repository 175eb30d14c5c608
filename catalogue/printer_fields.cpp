/*
 * Checks a script's printer fields and builds a PrinterChange from them. ChangeOfWords unescapes
 * each word into code page 437 and passes it through the matching check, which fills the change's
 * field or sets why. ApplyPrinterChange then copies only the fields that were set into a
 * PrinterRecord. A refusal stops at the first bad field. The message names the printer, the option
 * and the reason.
 */
#include "catalogue/printer_fields.h"

#include "catalogue/code_notation.h"
#include "catalogue/printer_words.h"
#include "platform/cp437.h"

namespace catalogue {

namespace {

std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view cp437) {
  return "\"" + platform::Cp437ToUtf8(cp437) + "\"";
}

bool FitsWidth(std::string_view what, std::string_view trimmed, std::string* why) {
  // The width is measured after trimming, so 20 characters followed by blanks pass; 21 fail with
  // the count named.
  if (trimmed.size() <= static_cast<size_t>(kCodeTextWidth)) return true;
  *why = std::string(what) + " is " + std::to_string(trimmed.size()) + " characters; it holds " +
         std::to_string(kCodeTextWidth);
  return false;
}

// The first blank-separated group of a Numeric or Hex text that its notation
// would drop or cut.
std::string_view LossyGroup(uint8_t notation, std::string_view text) {
  // Each blank ends a group, so two blanks in a row give an empty group. For example, "1B  4"
  // yields "1B", "" and "4".
  size_t at = 0;
  while (at < text.size()) {
    // For the last group find gives npos, and min clamps it to the text's end.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view group = text.substr(at, end - at);
    if (LossyTokens(notation, group) > 0) return group;
    at = end + 1;
  }
  return {};
}

}  // namespace

void ApplyPrinterChange(const PrinterChange& change, PrinterRecord* printer) {
  // Fields the change does not hold keep the record's value.
  if (change.name) printer->PrinterName = *change.name;
  if (change.linesPerPage) printer->LinesPerPage = *change.linesPerPage;
  if (change.port) printer->PrinterPort = *change.port;
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    const auto& code = change.codes[static_cast<size_t>(slot - 1)];
    if (!code) continue;
    // A code sets its slot's notation and text together.
    printer->CodeModes[static_cast<size_t>(slot - 1)] = code->notation;
    printer->Code(slot) = code->text;
  }
}

bool CheckName(std::string_view cp437, Text20* name, std::string* why) {
  const std::string_view trimmed = TrimmedRight(cp437);
  // A name of only blanks is empty after trimming and is refused before the width check.
  if (trimmed.empty()) {
    *why = "the name is empty";
    return false;
  }
  if (!FitsWidth("the name", trimmed, why)) return false;
  // The name is a line of fbprint.cfg: a line break in it would move every
  // later line down.
  if (const size_t at = FirstControlByte(trimmed); at != std::string_view::npos) {
    *why = "the name holds the control character " + EscapedText(trimmed.substr(at, 1)) +
           ", which would break its line in fbprint.cfg";
    return false;
  }
  *name = Padded20(trimmed);
  return true;
}

bool CheckLinesPerPage(int64_t value, int16_t* lines, std::string* why) {
  // Zero passes; only values below 0 or above 999 are refused.
  if (value < 0 || value > kMostLinesPerPage) {
    *why =
        std::to_string(value) + " is not a number from 0 to " + std::to_string(kMostLinesPerPage);
    return false;
  }
  *lines = static_cast<int16_t>(value);
  return true;
}

bool CheckLinesPerPageWord(std::string_view word, int16_t* lines, std::string* why) {
  int64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') {
      value = -1;
      break;
    }
    // Clamping at 1000 stops a long run of digits from overflowing while still leaving it out of
    // range. For example, "12345" goes 1, 12, 123, 1000, 1000.
    value = std::min<int64_t>(value * 10 + (c - '0'), kMostLinesPerPage + 1);
  }
  // An empty word, or one with a sign, a blank or any other non-digit, is refused here with the
  // word echoed back.
  if (word.empty() || value < 0 || value > kMostLinesPerPage) {
    *why = "\"" + EchoedValue(word) + "\" is not a number from 0 to " +
           std::to_string(kMostLinesPerPage);
    return false;
  }
  return CheckLinesPerPage(value, lines, why);
}

bool CheckCodeText(uint8_t notation, std::string_view cp437, CodeText* text, std::string* why) {
  // A copy is taken so that hex letters can be raised to capitals in place.
  std::string cells(TrimmedRight(cp437));
  if (!FitsWidth("the text", cells, why)) return false;
  // Only Numeric and Hex restrict characters; Ascii and unknown notations keep every byte.
  if (notation == kNumeric || notation == kHex) {
    for (char& c : cells) {
      if (!NotationAccepts(notation, c)) {
        *why = Quoted(std::string_view(&c, 1)) +
               (notation == kNumeric ? " is no digit (Numeric: numbers 0 to 255 split by blanks)"
                                     : " is no hex digit (Hex: pairs of 0-9, A-F split by blanks)");
        return false;
      }
      // Because this changes cells in place, LossyGroup and the stored text both see capitals.
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    // Characters are checked first, so a bad character is named before a group's size. For
    // example, Numeric "300" passes the characters and is refused here.
    const std::string_view lossy = LossyGroup(notation, cells);
    if (!lossy.empty()) {
      *why = notation == kNumeric ? std::string(lossy) + " is above 255"
                                  : std::string(lossy) + " has more than two hex digits";
      return false;
    }
  }
  *text = Padded20(cells);
  return true;
}

bool ChangeOfWords(const PrinterWords& words, const std::string& who, PrinterChange* change,
                   std::string* error, std::string_view nameOption) {
  std::string why;
  std::string cp437;
  // refuse builds the error from the current why, so every failing step sets why before calling
  // it.
  auto refuse = [&](std::string_view option) {
    *error = (who.empty() ? "" : who + ": ") + std::string(option) + ": " + why;
    return false;
  };
  auto echoed = [](std::string_view value) { return "\"" + EchoedValue(value) + "\""; };
  if (words.name) {
    // The field is emplaced first so that the check can fill it in place.
    change->name.emplace();
    if (!UnescapedText(*words.name, &cp437, &why) || !CheckName(cp437, &*change->name, &why)) {
      return refuse(nameOption);
    }
  }
  if (words.lines) {
    change->linesPerPage.emplace();
    if (!CheckLinesPerPageWord(*words.lines, &*change->linesPerPage, &why)) {
      return refuse("--lines");
    }
  }
  if (words.port) {
    // An unknown port word gives nullopt, which is refused below.
    change->port = PortOfWord(*words.port);
    if (!change->port) {
      why = echoed(*words.port) + " names no port (Lpt1, Lpt2, Generic or #N)";
      return refuse("--port");
    }
  }
  for (const std::string& code : words.codes) {
    const size_t equals = code.find('=');
    // The colon is looked for only after the equals sign. For example, "Start Bold=Hex:1B 45"
    // gives the label "Start Bold", the notation "Hex" and the text "1B 45".
    const size_t colon = code.find(':', equals == std::string::npos ? 0 : equals);
    if (equals == std::string::npos || colon == std::string::npos) {
      why = echoed(code) + " is not LABEL=NOTATION:TEXT, e.g. \"Start Bold=Hex:1B 45\"";
      return refuse("--code");
    }
    const std::string label = code.substr(0, equals);
    const int slot = CodeSlotOfName(label);
    if (slot == 0) {
      why = echoed(label) +
            " is no code (Before Report, After Report, Start Bold, End Bold, Start Underline, "
            "End Underline)";
      return refuse("--code");
    }
    const std::string option = "--code " + label;
    auto& slotCode = change->codes[static_cast<size_t>(slot - 1)];
    // A filled slot means a second --code for the same label.
    if (slotCode) {
      why = "given twice";
      return refuse(option);
    }
    const std::string notation = code.substr(equals + 1, colon - equals - 1);
    const std::optional<uint8_t> value = NotationOfWord(notation);
    if (!value) {
      why = echoed(notation) + " names no notation (Numeric, Hex, Ascii or #N)";
      return refuse(option);
    }
    slotCode.emplace();
    slotCode->notation = *value;
    // Everything after the first colon is text, further colons and equals signs included.
    if (!UnescapedText(std::string_view(code).substr(colon + 1), &cp437, &why) ||
        !CheckCodeText(*value, cp437, &slotCode->text, &why)) {
      return refuse(option);
    }
  }
  return true;
}

int CodeSlotOfName(std::string_view label) {
  // A label must match the slot name exactly, letter case and blanks included.
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    if (CodeSlotName(slot) == label) return slot;
  }
  return 0;
}

}  // namespace catalogue
