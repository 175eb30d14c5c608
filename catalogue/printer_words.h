#pragma once
// The words a printer's fields are written in for scripts, both ways: port
// and notation names, and texts of code page 437 as UTF-8 with a control
// byte written \xHH and a backslash \\, so that no field holds a tab or a
// line break. What --list writes, --add, --edit and --import read back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace catalogue {

// "Lpt1", "Lpt2", "Generic"; "#N" for a byte that names no port.
std::string PortWord(uint8_t port);
// "Numeric", "Hex", "Ascii"; "#N" for a byte that names no notation.
std::string NotationWord(uint8_t notation);

// The byte a word names: one of the names above, or "#N" with N from 0 to
// 255 in decimal; nullopt for anything else.
std::optional<uint8_t> PortOfWord(std::string_view word);
std::optional<uint8_t> NotationOfWord(std::string_view word);

// The most characters of a value a message echoes.
constexpr size_t kEchoedCharacters = 60;

// A value the user gave, as a message shows it: on one line (control bytes
// and bytes that are no UTF-8 as \xHH) and readable (cut after
// kEchoedCharacters characters, with "…" for the rest).
std::string EchoedValue(std::string_view text);

// The offset of the first byte 0 to 31 or 127 in the text; npos when none.
size_t FirstControlByte(std::string_view cp437);

// Text of code page 437 for a line: trailing blanks dropped, control bytes
// as \xHH, a backslash as \\, the rest as the UTF-8 of its glyph.
std::string EscapedText(std::string_view cp437);

// The bytes of code page 437 an escaped text stands for. False with *why when
// a backslash starts neither \xHH nor \\, or the text is no UTF-8 or holds a
// character outside code page 437.
bool UnescapedText(std::string_view text, std::string* cp437, std::string* why);

}  // namespace catalogue
