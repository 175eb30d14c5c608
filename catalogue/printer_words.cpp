/*
 * Converts printer fields between their stored bytes and the words scripts see. Port and notation
 * bytes become label names or "#N" and are read back. Code page 437 text becomes escaped UTF-8 and
 * is read back. Word and ValueOfWord serve both label tables. EscapedText and UnescapedText undo
 * each other, except that escaping drops trailing spaces. EchoedValue shapes any user input for a
 * one-line message.
 */
#include "catalogue/printer_words.h"

#include <algorithm>

#include "catalogue/code_notation.h"
#include "catalogue/config_records.h"
#include "platform/cp437.h"

namespace catalogue {

namespace {

constexpr char kUnnamedMark = '#';

std::string_view TrimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// An empty label means the byte names nothing, so it is written as "#" and its decimal, e.g. 7
// gives "#7".
std::string Word(std::string_view label, uint8_t value) {
  if (!label.empty()) return std::string(TrimmedRight(label));
  return kUnnamedMark + std::to_string(value);
}

// "#N" with N a decimal number from 0 to 255.
std::optional<uint8_t> UnnamedValue(std::string_view word) {
  // A length of 2 to 4 allows one to three digits after '#', so the value is at most 999 before
  // the 255 check. Leading zeros pass: "#007" gives 7.
  if (word.size() < 2 || word.size() > 4 || word[0] != kUnnamedMark) return std::nullopt;
  unsigned value = 0;
  for (const char c : word.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<uint8_t>(value);
}

template <typename Label>
std::optional<uint8_t> ValueOfWord(std::string_view word, Label label) {
  // Each byte from 0 to 255 is tried against its trimmed label, and the lowest match wins. An
  // empty label never matches, so "#N" is tried only after every name.
  for (int value = 0; value <= 255; ++value) {
    const std::string_view name = TrimmedRight(label(static_cast<uint8_t>(value)));
    if (!name.empty() && name == word) return static_cast<uint8_t>(value);
  }
  return UnnamedValue(word);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of the UTF-8 sequence at the start of text; 0 when it is none.
size_t Utf8SequenceLength(std::string_view text) {
  // text[0] is read without a check, so callers must pass a nonempty view; EchoedValue's loop
  // ensures it.
  const auto lead = static_cast<uint8_t>(text[0]);
  // Leads 0x80 to 0xC1 give 0 because they are continuation bytes or overlong two-byte starts.
  // Leads 0xF5 and up give 0 because they pass the end of Unicode.
  const size_t length = lead < 0x80   ? 1
                        : lead < 0xC2 ? 0
                        : lead < 0xE0 ? 2
                        : lead < 0xF0 ? 3
                        : lead < 0xF5 ? 4
                                      : 0;
  // A sequence cut off by the end of the text counts as none.
  if (length == 0 || length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string EchoedValue(std::string_view text) {
  std::string out;
  size_t characters = 0;
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    const auto b = static_cast<uint8_t>(text[0]);
    // Only a one-byte sequence can be a control byte; the range matches FirstControlByte and
    // EscapedText.
    const bool control = length == 1 && (b < 0x20 || b == 0x7F);
    const std::string unit =
        length == 0 || control ? "\\x" + ByteToHexPair(b) : std::string(text.substr(0, length));
    const size_t width = length == 0 || control ? unit.size() : 1;
    // A unit is never split. After 58 characters a four-wide \xHH would make 62, more than 60, so
    // the ellipsis replaces it and the rest.
    if (characters + width > kEchoedCharacters) return out + "\u2026";
    out += unit;
    characters += width;
    // An invalid byte advances by one, so decoding resumes at the very next byte.
    text.remove_prefix(std::max<size_t>(length, 1));
  }
  return out;
}

std::string PortWord(uint8_t port) {
  return Word(PortLabel(port), port);
}

std::string NotationWord(uint8_t notation) {
  return Word(NotationLabel(notation), notation);
}

std::optional<uint8_t> PortOfWord(std::string_view word) {
  return ValueOfWord(word, PortLabel);
}

std::optional<uint8_t> NotationOfWord(std::string_view word) {
  return ValueOfWord(word, NotationLabel);
}

size_t FirstControlByte(std::string_view cp437) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    if (b < 0x20 || b == 0x7F) return i;
  }
  return std::string_view::npos;
}

std::string EscapedText(std::string_view cp437) {
  std::string out;
  // Trailing spaces go first; doubling the backslash keeps the \xHH escapes unambiguous for
  // UnescapedText.
  for (const char c : TrimmedRight(cp437)) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\\x" + ByteToHexPair(b);
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      platform::AppendUtf8(out, platform::Cp437ToUnicode(b));
    }
  }
  return out;
}

bool UnescapedText(std::string_view text, std::string* cp437, std::string* why) {
  // *cp437 is cleared first; on failure it keeps whatever was decoded before the error.
  cp437->clear();
  std::string run;
  while (!text.empty()) {
    const size_t slash = text.find('\\');
    // The text before the next backslash, or all the rest when there is none, goes through the
    // UTF-8 to code page 437 conversion.
    if (!platform::Utf8ToCp437(text.substr(0, slash), &run, why)) return false;
    *cp437 += run;
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash);
    if (text.size() >= 2 && text[1] == '\\') {
      *cp437 += '\\';
      text.remove_prefix(2);
      continue;
    }
    // \x needs two more characters, and high or low is -1 when one is missing or not hex, so "\x1"
    // and "\xG0" both fail. Either case is accepted, e.g. "\x1b" gives 1*16+11 = 27.
    const int high = text.size() >= 4 && text[1] == 'x' ? HexDigitValue(text[2]) : -1;
    const int low = high >= 0 ? HexDigitValue(text[3]) : -1;
    if (low < 0) {
      *why = "a backslash starts \\xHH (a byte in hex) or \\\\ (a backslash)";
      return false;
    }
    *cp437 += static_cast<char>(high * 16 + low);
    text.remove_prefix(4);
  }
  return true;
}

}  // namespace catalogue
