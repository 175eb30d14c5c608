/*
 * Tests the three notations a printer's control codes can be written in, Numeric, Hex and Ascii,
 * each a pair of conversions between raw bytes and a text field of kCodeTextWidth characters.
 * Bytes go through fromBytes to text and text through toBytes back to bytes. One test checks that
 * each single byte survives a round trip in Numeric and Hex. Another checks NotationHolds, which
 * says whether a code's text fits the field whole. The last test covers the hex pair helpers, the
 * labels and the characters each notation accepts; notation numbers 0, 4 and 9 give null, an empty
 * label or false.
 */
#include "catalogue/code_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalogue {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills a text out to the field width with blanks so it can be compared with what fromBytes
// returns; a longer string would be cut to that width.
std::string Pad(std::string s) {
  s.resize(kCodeTextWidth, ' ');
  return s;
}

// The string_view sees the same bytes as chars, so values above 127 go in unchanged.
CodeBytes Code(const Bytes& b) {
  return CodeBytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

Bytes Of(const CodeBytes& c) {
  const std::string_view v = c.View();
  return Bytes(v.begin(), v.end());
}

// Numeric and Hex write each byte followed by a blank. Output stops at 20 characters even inside a
// number: 1 and five 123s would need 22 characters, so the text ends in "12". Seven hex pairs need
// 21, so the seventh loses its blank.
TEST(CodeNotation, BytesToText) {
  struct Case {
    uint8_t notation;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {kNumeric, {27, 69}, Pad("27 69 ")},
      {kNumeric, {0, 7, 255}, Pad("0 7 255 ")},
      {kNumeric, {}, Pad("")},
      // Twenty characters at most: the last number is cut short.
      {kNumeric, {1, 123, 123, 123, 123, 123}, "1 123 123 123 123 12"},
      {kNumeric, Bytes(10, 255), "255 255 255 255 255 "},
      {kHex, {27, 69}, Pad("1B 45 ")},
      {kHex, {0x00, 0xAB, 0xFF}, Pad("00 AB FF ")},
      {kHex, {0, 1, 2, 3, 4, 5, 6, 7}, "00 01 02 03 04 05 06"},  // seven bytes fit
      {kAscii,
       {27, 69},
       Pad("\x1b"
           "E")},
      {kAscii, Bytes(20, 'x'), std::string(20, 'x')},
  };
  for (const Case& c : cases) {
    const CodeText text = ConversionsFor(c.notation)->fromBytes(Code(c.bytes));
    EXPECT_EQ(text.length, kCodeTextWidth);
    EXPECT_EQ(text.Str(), c.text) << "notation " << int(c.notation);
  }
}

// Numeric builds each number from the digits up to a blank and skips any other character, so "2x7
// 6," gives 27 and 6, and "2,56" gives 256, which is dropped. Twenty nines make one number far
// above 255, so they give nothing. Hex takes upper case digits only: "1b" keeps just the 1, and
// "123" yields only 0x12.
TEST(CodeNotation, TextToBytes) {
  struct Case {
    uint8_t notation;
    std::string text;
    Bytes bytes;
  } cases[] = {
      {kNumeric, Pad("27 69 "), {27, 69}},
      {kNumeric, Pad("300 27"), {27}},  // above 255: dropped
      {kNumeric, std::string(20, '9'), {}},
      {kNumeric, Pad("0"), {0}},
      {kNumeric, Pad("007"), {7}},
      {kNumeric, Pad("  27  69"), {27, 69}},
      {kNumeric, Pad("2x7 6,"), {27, 6}},  // other characters neither join nor split
      {kNumeric, Pad("2,56"), {}},         // 256
      {kNumeric, "1 2 3 4 5 6 7 8 9 10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {kNumeric, "                  12", {12}},  // a token ends with the last cell
      {kHex, Pad("1B 45"), {27, 69}},
      {kHex, Pad("5"), {5}},
      {kHex, Pad("123"), {0x12}},
      {kHex, Pad("1G2"), {0x12}},
      {kHex, Pad("1b"), {0x01}},  // lower case is outside the alphabet
      {kHex, Pad("FF 00 0"), {0xFF, 0, 0}},
      {kAscii, Pad("\x1b E"), {27, 32, 69}},
      {kAscii, Pad(""), {}},
      {kAscii, std::string(20, 'x'), Bytes(20, 'x')},
  };
  for (const Case& c : cases) {
    const CodeBytes bytes = ConversionsFor(c.notation)->toBytes(CodeText(c.text));
    EXPECT_EQ(Of(bytes), c.bytes) << "notation " << int(c.notation) << " \"" << c.text << "\"";
  }
}

// Each byte value from 0 to 255, turned into text and back, must come out unchanged in Numeric and
// in Hex.
TEST(CodeNotation, EveryByteSurvivesEachNotation) {
  for (int b = 0; b < 256; ++b) {
    const CodeBytes one = Code({static_cast<uint8_t>(b)});
    for (uint8_t n : {kNumeric, kHex}) {
      const NotationConversions* conv = ConversionsFor(n);
      EXPECT_EQ(Of(conv->toBytes(conv->fromBytes(one))), Of(one)) << int(n) << " " << b;
    }
  }
  // A blank at the end is lost in Ascii, one inside stays.
  const NotationConversions* ascii = ConversionsFor(kAscii);
  EXPECT_EQ(Of(ascii->toBytes(ascii->fromBytes(Code({'A', ' '})))), (Bytes{'A'}));
  EXPECT_EQ(Of(ascii->toBytes(ascii->fromBytes(Code({' ', 'A'})))), (Bytes{' ', 'A'}));
}

// A code fits when its text fits in 20 characters, where the last blank may fall off. Five 255s
// need exactly 20 characters, but six need 23. Eight zeros take 16 in Numeric but 23 in Hex. Ten
// 'A's need 29 in both. Seven 0xFF pairs take exactly 20. Ascii fails on a trailing blank because
// toBytes would drop it.
TEST(CodeNotation, WhichNotationsHoldACode) {
  const Bytes ten_letters(10, 'A');
  const Bytes seven_ff(7, 0xFF);
  struct Case {
    Bytes bytes;
    bool numeric, hex, ascii;
  } cases[] = {
      {{27, 69}, true, true, true},
      {ten_letters, false, false, true},  // "65 " ten times, "41 " ten times
      {Bytes(5, 255), true, true, true},  // "255 " five times: 20 exactly
      {Bytes(6, 255), false, true, true},
      {seven_ff, false, true, true},  // the seventh pair without its blank
      {Bytes(8, 0), true, false, true},
      {{'A', ' '}, true, true, false},  // Ascii drops a trailing blank
      {{}, true, true, true},
  };
  for (const Case& c : cases) {
    const CodeBytes code = Code(c.bytes);
    EXPECT_EQ(NotationHolds(kNumeric, code), c.numeric) << c.bytes.size();
    EXPECT_EQ(NotationHolds(kHex, code), c.hex) << c.bytes.size();
    EXPECT_EQ(NotationHolds(kAscii, code), c.ascii) << c.bytes.size();
    EXPECT_FALSE(NotationHolds(0, code));
  }
}

// HexPairToByte reads a character outside 0 to 9 and A to F as 0, so 'a','f' gives 0 and ' ','F'
// gives 15. Labels are padded to seven characters, the length of "Numeric". Hex accepts 'A' and
// 'f' but not 'G'; only Ascii accepts '-' and ESC.
TEST(CodeNotation, HexPairsLabelsAndAlphabets) {
  EXPECT_EQ(ByteToHexPair(0xAB), "AB");
  EXPECT_EQ(ByteToHexPair(0x05), "05");
  EXPECT_EQ(HexPairToByte('1', 'B'), 27);
  EXPECT_EQ(HexPairToByte('a', 'f'), 0);
  EXPECT_EQ(HexPairToByte(' ', 'F'), 15);

  EXPECT_EQ(NotationLabel(kNumeric), "Numeric");
  EXPECT_EQ(NotationLabel(kHex), "Hex    ");
  EXPECT_EQ(NotationLabel(kAscii), "Ascii  ");
  EXPECT_EQ(NotationLabel(0), "");
  EXPECT_EQ(ConversionsFor(0), nullptr);
  EXPECT_EQ(ConversionsFor(4), nullptr);

  struct Case {
    char c;
    bool numeric, hex, ascii;
  } cases[] = {{'7', true, true, true},     {' ', true, true, true},   {'A', false, true, true},
               {'f', false, true, true},    {'G', false, false, true}, {'-', false, false, true},
               {'\x1b', false, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(NotationAccepts(kNumeric, c.c), c.numeric) << c.c;
    EXPECT_EQ(NotationAccepts(kHex, c.c), c.hex) << c.c;
    EXPECT_EQ(NotationAccepts(kAscii, c.c), c.ascii) << c.c;
    EXPECT_FALSE(NotationAccepts(9, c.c));
  }
}

}  // namespace
}  // namespace catalogue
