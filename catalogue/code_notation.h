#pragma once
// The three notations a printer manual gives control codes in, and the
// conversions between a code's bytes and its 20-character text.
//
//   1 Numeric  "27 69 "   decimal numbers, each followed by a blank
//   2 Hex      "1B 45 "   two hex digits each, followed by a blank
//   3 Ascii    "\x1b" "E" the characters themselves
// Texts are always 20 characters, padded with blanks; a code holds at most 20
// bytes. Conversions stop at 20 characters, so a long code shown in Numeric or
// Hex loses its tail (and may have its last number cut short).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace catalogue {

constexpr int kCodeTextWidth = 20;

using CodeBytes = platform::CountedString<kCodeTextWidth>;
using CodeText = platform::CountedString<kCodeTextWidth>;

enum CodeNotation : uint8_t { kNumeric = 1, kHex = 2, kAscii = 3 };

std::string ByteToHexPair(uint8_t b);
// 0-9 and A-F count; every other character counts 0.
uint8_t HexPairToByte(char high, char low);

CodeText BytesToNumeric(const CodeBytes& bytes);
CodeText BytesToHex(const CodeBytes& bytes);
CodeText BytesToAscii(const CodeBytes& bytes);

// These read all 20 character cells of the text, whatever its length byte.
CodeBytes NumericToBytes(const CodeText& text);
CodeBytes HexToBytes(const CodeText& text);
CodeBytes AsciiToBytes(const CodeText& text);

// The conversions of one notation; nullptr for a value outside 1 to 3.
struct NotationConversions {
  CodeText (*fromBytes)(const CodeBytes&);
  CodeBytes (*toBytes)(const CodeText&);
};
const NotationConversions* ConversionsFor(uint8_t notation);

// Whether the code's text in this notation gives back every one of its bytes.
// False when the text would need more than 20 characters, or when Ascii would
// drop trailing blanks; also false for a value outside 1 to 3.
bool NotationHolds(uint8_t notation, const CodeBytes& bytes);

// The tokens of a text (its cells as the field shows them) that its notation
// cannot turn into a byte whole: a Numeric number above 255, which would be
// dropped, and a Hex token of more than two digits, which would be cut. Ascii
// has none.
int LossyTokens(uint8_t notation, std::string_view cells);

// Whether a typed character belongs to the notation (blank included in all).
bool NotationAccepts(uint8_t notation, char c);

// The label the printer editor shows: "Numeric", "Hex    ", "Ascii  "; empty
// for any other value.
std::string_view NotationLabel(uint8_t notation);

}  // namespace catalogue
