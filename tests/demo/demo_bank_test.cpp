// The demo bank: its description read back through songplay's own bank
// reader from the file the build wrote, every instrument the demo song names
// found in it, and a clear error with the line for every kind of bad line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "demo/demo_song.h"
#include "song/instrument_bank.h"
#include "song/memory_files.h"
#include "tools/bank_text.h"

namespace {

using tools::ParseBankText;

// Reads the whole file in binary mode. The extra parentheses round the first iterator stop the
// line being parsed as a function declaration.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets the bank the build wrote: its bytes are read from FB_EXAMPLES_DIR, added to the
// in-memory files under "standard.bnk" and opened with song::OpenBank. TearDown closes the bank
// again. If the open fails, ASSERT_EQ in SetUp stops the test before its body runs.
class DemoBank : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bytes = FileText(std::string(FB_EXAMPLES_DIR) + "/standard.bnk");
    dos_.Add("standard.bnk", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(song::OpenBank(dos_, "standard.bnk", bank_), song::kBankOpen);
  }
  void TearDown() override { song::CloseBank(bank_); }

  song::MemoryFiles dos_;
  song::InstrumentBank bank_;
};

// Checks the description text against the written bank. Each described instrument is looked up by
// name in the bank, where a LoadTimbre result of 0 means it was found. All kTimbreValues values
// must then match the description.
TEST_F(DemoBank, EveryDescribedInstrumentReadsBackAsWritten) {
  std::string error;
  const auto description = ParseBankText(FileText(FB_BANK_DESCRIPTION), &error);
  ASSERT_TRUE(description) << error;
  std::set<std::string> names;
  for (const auto& instrument : description->instruments) {
    names.insert(instrument.name);
    song::Timbre timbre;
    ASSERT_EQ(song::LoadTimbre(instrument.name, timbre, bank_), 0) << instrument.name;
    for (int i = 0; i < song::kTimbreValues; ++i) {
      EXPECT_EQ(timbre.values[i], instrument.values[i]) << instrument.name << " value " << i;
    }
  }
  // These names are checked in the description's name set, not in the bank.
  for (const char* wanted :
       {"PIANO", "BASS", "STRINGS", "ORGAN", "FLUTE", "BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"}) {
    EXPECT_TRUE(names.count(wanted)) << wanted;
  }
}

// Every instrument event of every voice in the demo song must load from the bank. Requiring at
// least 10 events keeps an empty song from passing with nothing checked.
TEST_F(DemoBank, HoldsEveryInstrumentTheDemoSongNames) {
  const auto song = demo::DemoSong();
  int events = 0;
  for (const auto& voice : song.voices) {
    for (const auto& event : voice.instruments) {
      song::Timbre timbre;
      EXPECT_EQ(song::LoadTimbre(event.name, timbre, bank_), 0) << event.name;
      ++events;
    }
  }
  EXPECT_GE(events, 10);
}

TEST(BankText, ABadLineIsNamedWithItsNumber) {
  const std::string piano =
      "instrument PIANO\n"
      "  modulator ksl=1 multiple=1 feedback=3 attack=15 decay=4 sustain_level=6 sustain=0 "
      "release=5 level=30 am=0 vib=0 ksr=0 fm=1\n"
      "  carrier ksl=0 multiple=1 attack=15 decay=2 sustain_level=4 sustain=0 release=4 level=0 "
      "am=0 vib=0 ksr=0\n"
      "  waveforms modulator=0 carrier=0\n";
  std::string error;
  // Shows that a leading comment line and the piano block parse on their own, so each failure
  // below comes from the one bad line.
  ASSERT_TRUE(ParseBankText("# a bank\n" + piano, &error)) << error;

  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"\n\nmodulator ksl=1\n", "line 3: 'modulator' outside an instrument block"},
      {piano + "instrument\n", "line 5: instrument needs one name of 1 to 9 plain characters"},
      {piano + "instrument TENCHARSXX\n", "line 5: instrument needs one name"},
      {piano + "instrument piano\n", "line 5: instrument piano is already in the bank"},
      {piano + "  volume=3\n", "line 5: unknown line 'volume=3'"},
      {"instrument A\n  modulator ksl=1 atack=2\n", "line 2: unknown field 'atack'"},
      {"instrument A\n  carrier ksl=x\n",
       "line 2: ksl must be a whole number from 0 to 3, not 'x'"},
      {"instrument A\n  carrier level=64\n", "line 2: level must be a whole number from 0 to 63"},
      {"instrument A\n  carrier ksl=1 ksl=2\n", "line 2: field 'ksl' given twice"},
      {"instrument A\n  carrier ksl\n", "line 2: expected name=value, not 'ksl'"},
      {"instrument A\n  carrier ksl=1\n", "line 2: the carrier line lacks multiple"},
      {"instrument A\n  waveforms modulator=4 carrier=0\n", "line 2: modulator must be a whole"},
      {piano + "  waveforms modulator=1 carrier=0\n", "line 5: a second waveforms line"},
      {"\n" + piano.substr(0, piano.rfind("  waveforms")),
       "line 2: instrument PIANO has no waveforms"},
      {"# nothing\n", "no instrument in the bank"},
  };
  for (const Case& c : cases) {
    // Cleared so a message left by the previous case cannot satisfy the find.
    error.clear();
    EXPECT_FALSE(ParseBankText(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos)
        << "got: " << error << "\nwanted: " << c.error;
  }
}

// Notes are numbered with C4 as 60, so F#5 is 78, Bb3 is 58 and A0 is 21. The rest "r" becomes
// note 0. The "|" is skipped, leaving five notes from six words.
TEST(DemoSongNotes, NamesBecomeNoteNumbersAndBadWordsAreNamed) {
  std::string error;
  const auto notes = demo::ParseNotes("C4:4 | F#5:2 Bb3:8 r:1 A0:1", &error);
  ASSERT_TRUE(notes) << error;
  ASSERT_EQ(notes->size(), 5u);
  const int16_t expected[][2] = {{60, 4}, {78, 2}, {58, 8}, {0, 1}, {21, 1}};
  for (size_t i = 0; i < notes->size(); ++i) {
    EXPECT_EQ((*notes)[i].note, expected[i][0]) << i;
    EXPECT_EQ((*notes)[i].duration, expected[i][1]) << i;
  }
  // Each bad word follows a good note. The error must quote that word itself, not only fail the
  // parse.
  for (const char* bad : {"H4:4", "C4", "C4:0", "C4:x", "C#:4", "C9:4"}) {
    EXPECT_FALSE(demo::ParseNotes(std::string("C4:4 ") + bad, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
