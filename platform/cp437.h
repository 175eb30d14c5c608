#pragma once
// Code page 437, the character set of the PC's text screen, and Unicode.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of the glyph the PC shows for a byte (control codes
// included: 01h is a smiling face, 0Dh a note).
char32_t Cp437ToUnicode(uint8_t ch);
// The byte whose glyph is code point u, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t u);
void AppendUtf8(std::string& out, char32_t u);
// Bytes of code page 437 as UTF-8 text, each byte as its glyph.
std::string Cp437ToUtf8(std::string_view bytes);

// UTF-8 text as bytes of code page 437: each character by the byte whose
// glyph it is, and the control characters U+0000 to U+001F and U+007F as
// themselves (a JSON "\u001b" is the byte 27). False, with *why naming the
// character or the offset, for text that is no UTF-8 or holds a character
// code page 437 has no glyph for.
bool Utf8ToCp437(std::string_view utf8, std::string* out, std::string* why);

}  // namespace platform
