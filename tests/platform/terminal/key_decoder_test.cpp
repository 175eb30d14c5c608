/*
 * Checks KeyDecoder, which turns terminal input bytes into key events, each a character code and a
 * scan code, and into mouse events, under three terminal flavours. Most tests feed a whole byte
 * string, call Expire so a trailing lone ESC is settled as a key, and compare the events written
 * as hex "CH SC" pairs. Other tests feed the same bytes in pieces and require the same events,
 * with nothing left Pending once every sequence is complete. Bracketed pastes are checked for
 * which characters survive and for the pasted flag on each event.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using platform::terminal::FlavourFromTerm;
using platform::terminal::InputEvent;
using platform::terminal::KeyDecoder;
using platform::terminal::MouseReport;
using platform::terminal::TermFlavour;

// The keys decoded from bytes (and the timeout after them) as "CH SC" pairs.
std::string Decode(std::string_view bytes, TermFlavour flavour = TermFlavour::kXterm) {
  KeyDecoder d(flavour);
  std::vector<InputEvent> events;
  // Expire after Feed turns a trailing ESC still waiting for more bytes into a key, as the timeout
  // would.
  d.Feed(bytes, events);
  d.Expire(events);
  std::string out;
  for (const InputEvent& e : events) {
    char pair[16];
    if (e.type == InputEvent::Type::kKey) {
      // Character code first, then scan code, both as two hex digits, e.g. 'a' gives "61 1E".
      std::snprintf(pair, sizeof pair, "%02X %02X", e.key.ch, e.key.scan);
    } else {
      std::snprintf(pair, sizeof pair, "mouse");
    }
    if (!out.empty()) out += ", ";
    out += pair;
  }
  return out;
}

struct Case {
  const char* bytes;
  const char* pairs;
};

void ExpectAll(const std::vector<Case>& cases, TermFlavour flavour) {
  for (const Case& c : cases) {
    std::string shown;
    for (unsigned char b : std::string_view(c.bytes)) {
      char hex[8];
      // Control and non-ASCII bytes are shown as \xNN so a failure message stays readable.
      std::snprintf(hex, sizeof hex, b < 0x20 || b > 0x7E ? "\\x%02x" : "%c", b);
      shown += hex;
    }
    EXPECT_EQ(Decode(c.bytes, flavour), c.pairs) << "bytes " << shown;
  }
}

TEST(KeyDecoder, PlainAndControlCharacters) {
  ExpectAll({{"a", "61 1E"},
             {"Z", "5A 2C"},
             {"}", "7D 00"},
             {"\r", "0D 1C"},
             {"\n", "0A 1C"},  // Ctrl-Enter on the PC
             {"\t", "09 0F"},
             {"\x7f", "08 0E"},  // the Backspace key sends DEL
             {"\x08", "08 0E"},
             {"\x03", "03 2E"},
             {"\x19", "19 15"}},
            TermFlavour::kXterm);
  // A string_view of length 1 is needed: as a C string "\0" would be empty.
  EXPECT_EQ(Decode(std::string_view("\0", 1)), "00 03");  // Ctrl-@
}

TEST(KeyDecoder, XtermCursorAndEditingKeysWithModifiers) {
  // Some forms share a key: "\x1b[1;3A" and "\x1b\x1b[A" give the same pair, and modifier 2 leaves
  // the arrow key unchanged.
  ExpectAll({{"\x1b[A", "00 48"},    {"\x1b[B", "00 50"},    {"\x1b[C", "00 4D"},
             {"\x1b[D", "00 4B"},    {"\x1bOA", "00 48"},    {"\x1bOD", "00 4B"},
             {"\x1b[H", "00 47"},    {"\x1b[F", "00 4F"},    {"\x1bOH", "00 47"},
             {"\x1b[1~", "00 47"},   {"\x1b[4~", "00 4F"},   {"\x1b[2~", "00 52"},
             {"\x1b[3~", "00 53"},   {"\x1b[5~", "00 49"},   {"\x1b[6~", "00 51"},
             {"\x1b[1;5D", "00 73"}, {"\x1b[1;5C", "00 74"}, {"\x1b[1;5F", "00 75"},
             {"\x1b[6;5~", "00 76"}, {"\x1b[1;5H", "00 77"}, {"\x1b[5;5~", "00 84"},
             {"\x1b[1;2A", "00 48"}, {"\x1b[1;3A", "00 98"}, {"\x1b\x1b[A", "00 98"},
             {"\x1b[Z", "00 0F"},    {"\x1b[1;6D", "00 73"}},
            TermFlavour::kXterm);
}

TEST(KeyDecoder, XtermFunctionKeys) {
  // In this flavour "\x1b[25~" gives the same pair as "\x1b[1;2P".
  ExpectAll({{"\x1bOP", "00 3B"},    {"\x1bOQ", "00 3C"},     {"\x1bOR", "00 3D"},
             {"\x1bOS", "00 3E"},    {"\x1b[15~", "00 3F"},   {"\x1b[17~", "00 40"},
             {"\x1b[18~", "00 41"},  {"\x1b[19~", "00 42"},   {"\x1b[20~", "00 43"},
             {"\x1b[21~", "00 44"},  {"\x1b[23~", "00 85"},   {"\x1b[24~", "00 86"},
             {"\x1b[11~", "00 3B"},  {"\x1b[1;2P", "00 54"},  {"\x1b[1;2Q", "00 55"},
             {"\x1bO2P", "00 54"},   {"\x1b[15;2~", "00 58"}, {"\x1b[21;2~", "00 5D"},
             {"\x1b[25~", "00 54"},  {"\x1b[1;5P", "00 5E"},  {"\x1b[21;5~", "00 67"},
             {"\x1b[1;3P", "00 68"}, {"\x1b[21;3~", "00 71"}, {"\x1b[23;2~", "00 87"},
             {"\x1b[24;5~", "00 8A"}},
            TermFlavour::kXterm);
}

TEST(KeyDecoder, RxvtSequences) {
  // The flavour decides the meaning of the same bytes: "\x1b[23~" gives 00 54 here but 00 85 as
  // xterm.
  ExpectAll({{"\x1b[11~", "00 3B"},
             {"\x1b[15~", "00 3F"},
             {"\x1b[23~", "00 54"},
             {"\x1b[24~", "00 55"},
             {"\x1b[34~", "00 5D"},
             {"\x1b[11^", "00 5E"},
             {"\x1b[2$", "00 52"},
             {"\x1b[7~", "00 47"},
             {"\x1b[8~", "00 4F"},
             {"\x1b[7^", "00 77"},
             {"\x1b[8^", "00 75"},
             {"\x1b[5^", "00 84"},
             {"\x1b[6^", "00 76"},
             {"\x1bOd", "00 73"},
             {"\x1bOc", "00 74"},
             {"\x1b[a", "00 48"},
             {"\x1b\x1b[B", "00 A0"}},
            TermFlavour::kRxvt);
}

TEST(KeyDecoder, LinuxConsoleSequences) {
  // "\x1b[34~" gives 00 5B here but 00 5D under rxvt.
  ExpectAll({{"\x1b[[A", "00 3B"},
             {"\x1b[[E", "00 3F"},
             {"\x1b[17~", "00 40"},
             {"\x1b[25~", "00 54"},
             {"\x1b[26~", "00 55"},
             {"\x1b[34~", "00 5B"},
             {"\x1b[23~", "00 85"},
             {"\x1b[1~", "00 47"}},
            TermFlavour::kLinuxConsole);
}

TEST(KeyDecoder, EscAloneAltAndBrokenSequences) {
  // Literals such as "\x1b" "d" are split because a \x escape takes every hex digit after it, so
  // "\x1bd" would be one out-of-range character rather than ESC and 'd'. ESC before a control
  // gives two keys, not one Alt key.
  ExpectAll({{"\x1b", "1B 01"},
             {"\x1b\x1b", "1B 01, 1B 01"},
             {"\x1bx", "00 2D"},
             {"\x1b"
              "d",
              "00 20"},
             {"\x1b"
              "e",
              "00 12"},
             {"\x1bq", "00 10"},
             {"\x1b"
              "F",
              "00 21"},
             {"\x1b"
              "1",
              "00 78"},
             {"\x1b"
              "7",
              "00 7E"},
             {"\x1b[", "00 1A"},  // Alt-[ is ESC [ with nothing after it
             {"\x1bO", "00 18"},
             {"\x1b\x7f", "00 0E"},
             {"\x1b\x03", "1B 01, 03 2E"},
             {"\x1b[1;5\x03", "03 2E"},  // cut off by a control: the rest is dropped
             {"\x1b[99999999999999;5~", ""},
             {"\x1b[?1;2c", ""}},  // a report, not a key
            TermFlavour::kXterm);
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  // UTF-8 is mapped into code page 437; a character it lacks becomes the untypable pair 00 FF, and
  // bytes that are not valid UTF-8 give no key at all.
  ExpectAll({{"\xc3\xa9", "82 00"},          // é
             {"\xc3\xbc", "81 00"},          // ü
             {"\xe2\x96\x91", "B0 00"},      // light shade
             {"\xe2\x82\xac", "00 FF"},      // € has no code: untypable
             {"\xf0\x9f\x98\x80", "00 FF"},  // nor has an emoji
             // ← is a glyph of the control range: never Esc, untypable
             {"\xe2\x86\x90", "00 FF"},
             {"\xc0\xaf", ""},  // an overlong form is no character...
             {"\xe9", ""}},     // ...nor is Latin-1
            TermFlavour::kXterm);
}

TEST(KeyDecoder, ModifiedKeysAsCodePoints) {
  // Both the "CSI code;mod u" and the "CSI 27;mod;code ~" forms carry a code point; with modifier
  // 5, 'a' (97) becomes 01 and Enter (13) becomes 0A.
  ExpectAll({{"\x1b[97;5u", "01 1E"},
             {"\x1b[13;5u", "0A 1C"},
             {"\x1b[27;5;13~", "0A 1C"},
             {"\x1b[120;3u", "00 2D"},
             {"\x1b[9;2u", "00 0F"},
             {"\x1b[233u", "82 00"}},
            TermFlavour::kXterm);
}

TEST(KeyDecoder, SplitReadsGiveTheSameKeys) {
  // "\x1b" "dq" is split for the same hex-escape reason; the string ends in a complete X10 mouse
  // report, so nothing should remain pending.
  const std::string all =
      "a\x1b[1;5D\x1bOP\xc3\xa9\x1b[<0;10;5M\x1b[23~\x1b[[A\x1b"
      "dq\x1b[M !!";
  KeyDecoder whole;
  std::vector<InputEvent> once;
  whole.Feed(all, once);
  KeyDecoder split;
  std::vector<InputEvent> bytewise;
  // One byte per Feed and no Expire: each pending ESC must be settled by the byte that follows it,
  // not by the timeout.
  for (char c : all) split.Feed(std::string_view(&c, 1), bytewise);
  ASSERT_EQ(once.size(), bytewise.size());
  for (size_t i = 0; i < once.size(); ++i) {
    EXPECT_EQ(once[i].key.ch, bytewise[i].key.ch) << i;
    EXPECT_EQ(once[i].key.scan, bytewise[i].key.scan) << i;
    EXPECT_EQ(once[i].type, bytewise[i].type) << i;
  }
  EXPECT_FALSE(split.Pending());
}

TEST(KeyDecoder, EscWaitsForTheRestOfASequence) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  // A lone ESC could begin a sequence, so no event comes out until more bytes or Expire arrive.
  d.Feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(d.Pending());
  d.Feed("[B", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.scan, 0x50);
  EXPECT_FALSE(d.Pending());
}

// The keys of a paste as text, each pasted key as its byte; "|" marks a key
// that came typed, not pasted.
std::string PastedText(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    if (!e.pasted) out += '|';
    // A character code of 0 (a key with no character, or an untypable one) is written as '#'.
    out += e.key.ch == 0 ? '#' : static_cast<char>(e.key.ch);
  }
  return out;
}

TEST(KeyDecoder, BracketedPasteBringsOnlyItsCharacters) {
  const struct {
    const char* bytes;
    const char* keys;
  } cases[] = {
      {"\x1b[200~Functions\x1b[201~", "Functions"},
      // Line ends, tabs, Esc and what follows an ESC are text, never keys.
      {"\x1b[200~ab\rc\nd\te\x1b"
       "f\x7f\x1b[A\x1b[201~",
       "abcdef[A"},
      {"\x1b[200~Caf\xc3\xa9 \xc3\x9f\xe2\x82\xac\x1b[201~", "Caf\x82 \xe1#"},
      // Typed keys around a paste stay keys.
      {"\r\x1b[200~x\x1b[201~\x1b[B", "|\rx|#"},
      {"\x1b[200~\x1b[201~q", "|q"},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    std::vector<InputEvent> events;
    d.Feed(c.bytes, events);
    // The end mark closes the paste, so nothing is pending even before Expire.
    EXPECT_FALSE(d.Pending());
    d.Expire(events);
    EXPECT_EQ(PastedText(events), c.keys) << c.bytes;
  }
}

TEST(KeyDecoder, PasteSplitOverReadsWaitsWithoutExpiring) {
  const std::string all = "\x1b[200~ab\xc3\xa9\r\x1b[201~\x1b";
  // Every cut point, including ones that split the marks or the two-byte é.
  for (size_t cut = 1; cut < all.size(); ++cut) {
    KeyDecoder d;
    std::vector<InputEvent> events;
    d.Feed(std::string_view(all).substr(0, cut), events);
    // Inside the paste a cut-off mark or letter is never taken as typed keys.
    if (cut > 6 && cut < all.size() - 1) {
      // Checked only once the whole 6-byte start mark has been fed, when the decoder is inside the
      // paste.
      EXPECT_FALSE(d.Pending()) << cut;
    }
    d.Feed(std::string_view(all).substr(cut), events);
    d.Expire(events);
    // The \r is dropped inside the paste; the final ESC is typed and only becomes a key through
    // Expire.
    EXPECT_EQ(PastedText(events), "ab\x82|\x1b") << cut;
  }
}

TEST(KeyDecoder, MouseReports) {
  using Kind = MouseReport::Kind;
  const struct {
    const char* bytes;
    Kind kind;
    uint16_t button;
    int col, row;
  } cases[] = {
      {"\x1b[<0;10;5M", Kind::kPress, 1, 10, 5},     {"\x1b[<0;10;5m", Kind::kRelease, 1, 10, 5},
      {"\x1b[<2;1;1M", Kind::kPress, 2, 1, 1},       {"\x1b[<1;80;25M", Kind::kPress, 4, 80, 25},
      {"\x1b[<35;40;13M", Kind::kMotion, 0, 40, 13}, {"\x1b[<32;41;13M", Kind::kMotion, 1, 41, 13},
      {"\x1b[<64;5;5M", Kind::kWheelUp, 0, 5, 5},    {"\x1b[<65;5;5M", Kind::kWheelDown, 0, 5, 5},
      {"\x1b[<16;3;4M", Kind::kPress, 1, 3, 4},  // with Ctrl
      {"\x1b[M *+", Kind::kPress, 1, 10, 11},    // the old X10 form
      {"\x1b[M#*+", Kind::kRelease, 7, 10, 11},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    std::vector<InputEvent> events;
    d.Feed(c.bytes, events);
    // c.bytes + 1 leaves the ESC out of the failure message.
    ASSERT_EQ(events.size(), 1u) << c.bytes + 1;
    ASSERT_EQ(events[0].type, InputEvent::Type::kMouse);
    const MouseReport& r = events[0].mouse;
    EXPECT_EQ(r.kind, c.kind) << c.bytes + 1;
    EXPECT_EQ(r.button, c.button) << c.bytes + 1;
    EXPECT_EQ(r.col, c.col) << c.bytes + 1;
    EXPECT_EQ(r.row, c.row) << c.bytes + 1;
  }
}

TEST(KeyDecoder, FlavourFromTerm) {
  // An rxvt prefix and exactly "linux" pick their flavours; anything else, the empty name
  // included, falls back to xterm.
  EXPECT_EQ(FlavourFromTerm("rxvt-unicode-256color"), TermFlavour::kRxvt);
  EXPECT_EQ(FlavourFromTerm("rxvt"), TermFlavour::kRxvt);
  EXPECT_EQ(FlavourFromTerm("linux"), TermFlavour::kLinuxConsole);
  EXPECT_EQ(FlavourFromTerm("xterm-256color"), TermFlavour::kXterm);
  EXPECT_EQ(FlavourFromTerm("tmux-256color"), TermFlavour::kXterm);
  EXPECT_EQ(FlavourFromTerm(""), TermFlavour::kXterm);
}

}  // namespace
