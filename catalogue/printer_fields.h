#pragma once
// A printer's fields as a script gives them, checked as strictly as the
// printer editor's fields hold them and turned into a PrinterRecord. Where
// the editor would drop or cut something (a number above 255, a third hex
// digit, a 21st character) the script gets a refusal instead.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/config_records.h"

namespace catalogue {

// The most lines per page the editor's field of three digits holds.
constexpr int kMostLinesPerPage = 999;

// The fields to set; those left empty keep their value.
struct PrinterChange {
  struct Code {
    uint8_t notation;
    CodeText text;
  };
  std::optional<Text20> name;
  std::optional<int16_t> linesPerPage;
  std::optional<uint8_t> port;
  std::array<std::optional<Code>, kCodeSlots> codes;  // by CodeSlot - 1
};

void ApplyPrinterChange(const PrinterChange& change, PrinterRecord* printer);

// Each check takes text already in code page 437 and gives the field's
// value, or false with *why: a short reason that names the value.

// Not empty, at most 20 characters; trailing blanks do not count.
bool CheckName(std::string_view cp437, Text20* name, std::string* why);
bool CheckLinesPerPage(int64_t value, int16_t* lines, std::string* why);
// A decimal number as a word, for the command line.
bool CheckLinesPerPageWord(std::string_view word, int16_t* lines, std::string* why);
// The text of a code in its notation: at most 20 characters (trailing blanks
// do not count); Numeric takes digits and blanks, each number at most 255;
// Hex takes hex digits (a to f as A to F, as the editor does) and blanks, at
// most two digits a group; Ascii and a notation byte outside 1 to 3 take
// every character.
bool CheckCodeText(uint8_t notation, std::string_view cp437, CodeText* text, std::string* why);

// A printer's fields in the words --list writes them in, as the user gave
// them on the command line; each may be left out.
struct PrinterWords {
  std::optional<std::string> name;   // UTF-8, \xHH and \\ allowed
  std::optional<std::string> lines;  // decimal
  std::optional<std::string> port;   // Lpt1, Lpt2, Generic, #N
  std::vector<std::string> codes;    // "LABEL=NOTATION:TEXT", one a code
};

// Each word checked and turned into its field; false with *error naming the
// printer (who, when not empty), the option and why. nameOption is the option
// the name came with (--add takes it as its own). A code given twice is
// refused.
bool ChangeOfWords(const PrinterWords& words, const std::string& who, PrinterChange* change,
                   std::string* error, std::string_view nameOption = "--name");

// The slot of "Before Report" ... "End Underline"; 0 for any other label.
int CodeSlotOfName(std::string_view label);

}  // namespace catalogue
