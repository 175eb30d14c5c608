#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Cp437Test, EveryByteHasAPrintableGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(u, 0x20u) << "byte " << b << " would reach the terminal as a control";
    EXPECT_NE(u, 0x7Fu);
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(u), b);
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
}

TEST(Cp437Test, KnownGlyphsAndUtf8) {
  EXPECT_EQ(Cp437ToUnicode(0xDF), U'\u2580');
  EXPECT_EQ(Cp437ToUnicode(0x18), U'\u2191');
  EXPECT_EQ(Cp437ToUtf8("\xDB"
                        "A"),
            "\u2588A");
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
}

TEST(Cp437Test, Utf8BackToBytesOrARefusalNamingTheCharacter) {
  std::string bytes;
  std::string why;
  // Every byte's glyph comes back as the byte, and so do raw control characters.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), &bytes, &why)) << why;
  EXPECT_EQ(bytes, all);
  ASSERT_TRUE(Utf8ToCp437(std::string("\x1b\x7f\0", 3), &bytes, &why));
  EXPECT_EQ(bytes, std::string("\x1b\x7f\0", 3));

  struct Refused {
    std::string text;
    std::string why;
  };
  for (const Refused& r : std::vector<Refused>{
           {"Euro \u20AC", "\u20AC (U+20AC) is not in code page 437"},
           {"ab\xC3", "byte 3 is not UTF-8"},            // cut short
           {"\xC0\x80", "byte 1 is not UTF-8"},          // overlong NUL
           {"x\xED\xA0\x80", "byte 2 is not UTF-8"},     // a surrogate
           {"\xF4\x90\x80\x80", "byte 1 is not UTF-8"},  // above U+10FFFF
           {"\x80", "byte 1 is not UTF-8"},
       }) {
    EXPECT_FALSE(Utf8ToCp437(r.text, &bytes, &why)) << r.text;
    EXPECT_EQ(why, r.why);
  }
}

}  // namespace
}  // namespace platform
