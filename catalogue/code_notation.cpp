/*
 * Converts a control code's bytes to and from its 20-cell text in each notation. The bytes-to-text
 * functions render each byte as a piece, append it through AppendCut, which stops at 20
 * characters, and then pad with blanks. The text-to-bytes functions read all 20 cells, split by
 * ReadTokens for Numeric and Hex, and append through AppendByte, which stops at 20 bytes.
 * ConversionsFor pairs the two directions by notation value, and NotationHolds and LossyTokens
 * reuse those pairs and the tokeniser to tell whether a code survives a round trip.
 */
#include "catalogue/code_notation.h"

#include <array>
#include <optional>

namespace catalogue {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsUpperHex(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Appends as much of piece as still fits in 20 characters.
void AppendCut(std::string& text, std::string_view piece) {
  // With 18 characters already written and the piece "255 ", room is 2 and only "25" is appended,
  // which is how a last number gets cut short.
  const size_t room = kCodeTextWidth - std::min<size_t>(text.size(), kCodeTextWidth);
  text.append(piece.substr(0, room));
}

// resize also cuts a text longer than 20, though AppendCut keeps callers within it.
CodeText Padded(std::string text) {
  text.resize(kCodeTextWidth, ' ');
  return CodeText(text);
}

// The 20 character cells of a text; cells past a short length byte count too,
// as the stored record holds them.
std::string_view Cells(const CodeText& text) {
  return {text.chars.data(), text.chars.size()};
}

void AppendByte(CodeBytes& bytes, uint8_t b) {
  // Bytes beyond the 20th are dropped without notice.
  if (bytes.length >= kCodeTextWidth) return;
  bytes.chars[bytes.length++] = static_cast<char>(b);
}

// Numeric and Hex read tokens of their alphabet, split by blanks; characters
// outside the alphabet are skipped without ending a token.
template <typename InAlphabet, typename OnToken>
void ReadTokens(std::string_view cells, InAlphabet in_alphabet, OnToken on_token) {
  std::string token;
  for (size_t i = 0; i < cells.size(); ++i) {
    const char c = cells[i];
    // A character outside the alphabet neither joins nor ends the token, so "1x2" reads as the
    // single token "12".
    if (in_alphabet(c)) token += c;
    // A token still open at the last cell is ended there, so a text that fills all 20 cells still
    // yields its final token.
    const bool last = i + 1 == cells.size();
    if ((last || c == ' ') && !token.empty()) {
      on_token(token);
      token.clear();
    }
  }
}

// A Numeric token's value, or none when it is above 255 (however many digits).
std::optional<uint8_t> NumericTokenByte(const std::string& token) {
  unsigned value = 0;
  for (char c : token) {
    // Stopping as soon as the value passes 255 keeps it from overflowing on long tokens; leading
    // zeros add nothing, so "0065" gives 65.
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

std::string ByteToHexPair(uint8_t b) {
  // 27 gives "1B": high nibble 1, low nibble 11.
  return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

uint8_t HexPairToByte(char high, char low) {
  return static_cast<uint8_t>(16 * HexValue(high) + HexValue(low));
}

CodeText BytesToNumeric(const CodeBytes& bytes) {
  std::string text;
  // Bytes 27 and 69 give "27 69 " followed by 14 blanks.
  for (char c : bytes.View()) AppendCut(text, std::to_string(static_cast<uint8_t>(c)) + ' ');
  return Padded(text);
}

CodeText BytesToHex(const CodeBytes& bytes) {
  std::string text;
  for (char c : bytes.View()) AppendCut(text, ByteToHexPair(static_cast<uint8_t>(c)) + ' ');
  return Padded(text);
}

CodeText BytesToAscii(const CodeBytes& bytes) {
  return Padded(bytes.Str());
}

CodeBytes NumericToBytes(const CodeText& text) {
  CodeBytes bytes;
  ReadTokens(Cells(text), IsDigit, [&bytes](const std::string& token) {
    // A token above 255 yields no byte, so it is dropped rather than reduced.
    if (const std::optional<uint8_t> b = NumericTokenByte(token)) AppendByte(bytes, *b);
  });
  return bytes;
}

CodeBytes HexToBytes(const CodeText& text) {
  CodeBytes bytes;
  ReadTokens(Cells(text), IsUpperHex, [&bytes](const std::string& token) {
    // A one-digit token is its low digit, so "5" gives 0x05; a longer one keeps its first two
    // digits, so "1B4" gives 0x1B.
    const std::string pair = token.size() == 1 ? "0" + token : token.substr(0, 2);
    AppendByte(bytes, HexPairToByte(pair[0], pair[1]));
  });
  return bytes;
}

int LossyTokens(uint8_t notation, std::string_view cells) {
  int lossy = 0;
  if (notation == kNumeric) {
    ReadTokens(cells, IsDigit, [&lossy](const std::string& token) {
      if (!NumericTokenByte(token)) ++lossy;
    });
  } else if (notation == kHex) {
    ReadTokens(cells, IsUpperHex, [&lossy](const std::string& token) {
      if (token.size() > 2) ++lossy;
    });
  }
  return lossy;
}

CodeBytes AsciiToBytes(const CodeText& text) {
  const std::string_view cells = Cells(text);
  // Trailing blanks are taken as padding and dropped, so a code that ends in blanks cannot hold in
  // Ascii.
  const size_t last = cells.find_last_not_of(' ');
  return CodeBytes(last == std::string_view::npos ? std::string_view() : cells.substr(0, last + 1));
}

const NotationConversions* ConversionsFor(uint8_t notation) {
  static constexpr std::array<NotationConversions, 3> kConversions = {{
      {BytesToNumeric, NumericToBytes},
      {BytesToHex, HexToBytes},
      {BytesToAscii, AsciiToBytes},
  }};
  if (notation < kNumeric || notation > kAscii) return nullptr;
  // Notation values start at 1, so kNumeric maps to the first entry.
  return &kConversions[notation - 1];
}

bool NotationHolds(uint8_t notation, const CodeBytes& bytes) {
  const NotationConversions* conv = ConversionsFor(notation);
  // Renders the bytes and reads them back. Ten bytes in Hex would need 30 characters; six pairs
  // with blanks and a seventh pair fit, so seven bytes come back and the check is false.
  return conv != nullptr && conv->toBytes(conv->fromBytes(bytes)).View() == bytes.View();
}

bool NotationAccepts(uint8_t notation, char c) {
  switch (notation) {
    case kNumeric:
      return c == ' ' || IsDigit(c);
    case kHex:
      return c == ' ' || IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    case kAscii:
      return true;
    default:
      return false;
  }
}

// Labels are padded to seven characters, the width of "Numeric".
std::string_view NotationLabel(uint8_t notation) {
  switch (notation) {
    case kNumeric:
      return "Numeric";
    case kHex:
      return "Hex    ";
    case kAscii:
      return "Ascii  ";
    default:
      return {};
  }
}

}  // namespace catalogue
