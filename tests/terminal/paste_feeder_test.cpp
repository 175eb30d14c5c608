#include "platform/terminal/paste_feeder.h"

#include <gtest/gtest.h>

namespace {

using platform::BiosKey;
using platform::terminal::PasteFeeder;

char Ch(const std::optional<BiosKey>& key) {
  return key ? static_cast<char>(key->ch) : '-';
}

// The field editor reads a key, then looks whether another waits; only a key
// found alone is acted on. Every pasted key must be found alone.
TEST(PasteFeeder, EachKeyIsHandedOverOnlyAfterTheKeyboardWasSeenEmpty) {
  PasteFeeder f;
  for (char c : std::string_view("abc")) f.Add({static_cast<uint8_t>(c), 0});
  std::string seen;
  for (int pass = 0; pass < 4; ++pass) {
    seen += Ch(f.Next(false));  // "is a key waiting" before the read: yes
    seen += Ch(f.Next(false));  // after the read: the keyboard is empty
  }
  EXPECT_EQ(seen, "a-b-c---");
  EXPECT_FALSE(f.Holding());
}

TEST(PasteFeeder, AProgramWaitingForAKeyGetsTheNextAtOnce) {
  PasteFeeder f;
  f.Add({'x', 0});
  f.Add({'y', 0});
  EXPECT_EQ(Ch(f.Next(true)), 'x');
  EXPECT_EQ(Ch(f.Next(true)), 'y');
  EXPECT_EQ(Ch(f.Next(true)), '-');
  f.Add({'z', 0});
  f.Clear();
  EXPECT_FALSE(f.Holding());
  EXPECT_EQ(Ch(f.Next(false)), '-');
}

}  // namespace
