#include "platform/terminal/key_feeder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using platform::BiosKey;
using platform::terminal::KeyFeeder;

char Ch(const std::optional<BiosKey>& key) {
  return key ? static_cast<char>(key->ch) : '-';
}

void AddText(KeyFeeder& f, std::string_view text, bool pasted) {
  for (char c : text) f.Add({static_cast<uint8_t>(c), 0}, pasted);
}

// The field editor reads a key, then looks whether another waits; only a key
// found alone is acted on. Every key of a burst must be found alone.
TEST(KeyFeeder, EachKeyIsHandedOverOnlyAfterTheKeyboardWasSeenEmpty) {
  KeyFeeder f;
  AddText(f, "abc", false);
  std::string seen;
  for (int pass = 0; pass < 4; ++pass) {
    seen += Ch(f.Next(false));  // "is a key waiting" before the read: yes
    seen += Ch(f.Next(false));  // after the read: the keyboard is empty
  }
  EXPECT_EQ(seen, "a-b-c---");
  EXPECT_FALSE(f.Holding());
}

TEST(KeyFeeder, AProgramWaitingForAKeyGetsTheNextAtOnce) {
  KeyFeeder f;
  AddText(f, "xy", true);
  EXPECT_EQ(Ch(f.Next(true)), 'x');
  EXPECT_EQ(Ch(f.Next(true)), 'y');
  EXPECT_EQ(Ch(f.Next(true)), '-');
  f.Add({'z', 0}, false);
  f.Clear();
  EXPECT_FALSE(f.Holding());
  EXPECT_EQ(Ch(f.Next(false)), '-');
}

// A field that is full drops the rest of a paste; keys typed around it stay,
// in their order.
TEST(KeyFeeder, DroppingAPasteKeepsTheTypedKeys) {
  KeyFeeder f;
  AddText(f, "a", false);
  AddText(f, "pasted", true);
  AddText(f, "bc", false);
  EXPECT_TRUE(f.HoldingPaste());
  EXPECT_TRUE(f.DropPaste());
  EXPECT_FALSE(f.HoldingPaste());
  EXPECT_FALSE(f.DropPaste());
  std::string seen;
  while (f.Holding()) seen += Ch(f.Next(true));
  EXPECT_EQ(seen, "abc");
}

}  // namespace
