// The terminal's answers to the graphics and colour queries, taken out of
// what it sends; everything else stays for the key decoder, in order.
#include "platform/terminal/terminal_replies.h"

#include <gtest/gtest.h>

namespace {

using platform::terminal::ReplyParser;
using platform::terminal::TerminalAbilities;

struct Parsed {
  TerminalAbilities abilities;
  std::string other;
  bool done = false;
};

// The bytes fed in pieces of `piece` bytes (0: all at once).
Parsed Parse(std::string_view bytes, size_t piece = 0) {
  ReplyParser parser;
  Parsed p;
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t i = 0; i < bytes.size(); i += piece) parser.Feed(bytes.substr(i, piece), &p.other);
  p.done = parser.Done();
  parser.Finish(&p.other);
  p.abilities = parser.Abilities();
  return p;
}

TEST(ReplyParser, AnswersAreTakenOutWhicheverWayTheyArrive) {
  const std::string kTooLong = "\x1b_Gi=31," + std::string(600, 'a') + ";OK\x1b\\";
  struct Case {
    const char* what;
    std::string bytes;
    bool done, sixels, kitty;
    std::optional<bool> truecolour;
    std::string other;
  };
  const Case cases[] = {
      {"a VT340: sixels", "\x1b[?63;1;2;4;6;9;15;22c", true, true, false, {}, ""},
      {"no sixels", "\x1b[?62;22c", true, false, false, {}, ""},
      {"40 is not 4", "\x1b[?64;40;44c", true, false, false, {}, ""},
      {"kitty graphics and RGB", "\x1b_Gi=31;OK\x1b\\\x1bP1+r524742=38\x1b\\\x1b[?62;c", true,
       false, true, true, ""},
      {"graphics refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1bP0+r\x1b\\\x1b[?1;2c", true, false,
       false, false, ""},
      {"keys around the answers", "a\x1b[A\x1b[?62;4cb\x1b", true, true, false, {}, "a\x1b[Ab\x1b"},
      {"a key that starts like an answer",
       "\x1b[1;5A\x1bPx\x1bOP",
       false,
       false,
       false,
       {},
       "\x1b[1;5A\x1bPx\x1bOP"},
      {"other reports pass", "\x1b[?1;2$y\x1b[?62c", true, false, false, {}, "\x1b[?1;2$y"},
      {"no answer yet", "\x1b_Gi=31;OK\x1b\\", false, false, true, {}, ""},
      {"past the longest answer: not an answer, whole or in pieces",
       kTooLong,
       false,
       false,
       false,
       {},
       kTooLong},
  };
  for (const Case& c : cases) {
    for (size_t piece : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece);
      const Parsed p = Parse(c.bytes, piece);
      EXPECT_EQ(p.done, c.done);
      EXPECT_EQ(p.abilities.answered, c.done);
      EXPECT_EQ(p.abilities.sixels, c.sixels);
      EXPECT_EQ(p.abilities.kitty, c.kitty);
      EXPECT_EQ(p.abilities.truecolour, c.truecolour);
      EXPECT_EQ(p.other, c.other);
    }
  }
}

// An unterminated string sequence is not held for ever: past the longest
// answer its bytes go on as keys.
TEST(ReplyParser, LongUnterminatedSequenceIsPassedOn) {
  const std::string bytes = "\x1bP" + std::string(600, 'x');
  ReplyParser parser;
  std::string other;
  parser.Feed(bytes, &other);
  EXPECT_EQ(other, bytes);
}

}  // namespace
