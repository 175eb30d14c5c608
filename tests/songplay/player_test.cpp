// The scheduler and the handlers: the driver calls recorded by the stand-in.
#include "songplay/player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/sound/driver.h"
#include "song/instrument_bank.h"
#include "song/memory_files.h"
#include "tests/songplay/recording_driver.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The calls every load makes before it opens anything, logged as function(words); a failed load
// makes these and nothing more.
const std::vector<std::string> kSetUp = {"5()", "0()", "23(1)", "10(0)", "6(1)"};

// Each test gets a fresh bank of three instruments in memory and an initialised player; TearDown
// ends the song so the next load starts from scratch.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BankDescription bank;
    bank.instruments = {Instrument("PIANO1", 11), Instrument("FLUTE", 22), Instrument("DRUM", 33)};
    dos_.Add("standard.bnk", WriteBank(bank));
    InitPlayer(dos_, 0);
  }
  void TearDown() override { EndSong(); }

  int Load(const RolSong& song) {
    dos_.Add("song.rol", WriteRol(song));
    const int r = LoadSong("song.rol", "standard.bnk");
    // Records how many calls the load made, so Played() can skip the set-up and show only what
    // feeding sent.
    load_calls_ = driver_.Calls().size();
    return r;
  }
  // Calls FeedEvents until the song is handed over; how many calls gave 1.
  int FeedAll(int limit = 100000) {
    int refusals = 0;
    // FeedEvents returns 1 while the driver refuses something. The limit turns a feed that never
    // finishes into a failure instead of a hang.
    while (FeedEvents() == 1) {
      if (++refusals > limit) {
        ADD_FAILURE() << "feeding does not end";
        break;
      }
    }
    return refusals;
  }
  // The calls made after the song was loaded.
  std::vector<std::string> Played() const { return driver_.Log(load_calls_); }

  song::MemoryFiles dos_;
  RecordingDriver driver_;
  size_t load_calls_ = 0;
};

TEST_F(PlayerTest, SetUpComesFirstThenTheSongsOwnSettings) {
  RolSong eleven;
  eleven.time_base = 48;
  eleven.base_tempo = 132.75f;
  ASSERT_EQ(Load(eleven), song::kSongReady);
  std::vector<std::string> expected = kSetUp;
  // The base tempo 132.75 goes out as 132, and the time base 48 turns up in three calls. The last
  // 6 call repeats the voice mode: 6(1) for this eleven-voice song, 6(0) for the nine-voice one
  // below.
  expected.insert(expected.end(), {"18(48)", "2(0,48)", "9(132,0,48)", "6(1)"});
  EXPECT_THAT(driver_.Log(), ElementsAreArray(expected));

  EndSong();
  driver_.ClearCalls();
  RolSong nine;
  nine.voice_mode = 1;
  ASSERT_EQ(Load(nine), song::kSongReady);
  EXPECT_EQ(driver_.Log().back(), "6(0)");
}

TEST_F(PlayerTest, ASongTakenWholeSwitchesPlayingOnOnceAtTheEnd) {
  RolSong s;
  s.voices[0].notes = {{60, 4}, {0, 6}, {72, 2}};
  ASSERT_EQ(Load(s), song::kSongReady);
  EXPECT_FALSE(PlayStarted());
  // Nothing is refused, so a single feed hands over the whole song and returns 0. Playing is
  // switched on by 3(1) only after the last note; the rest of 6 ticks is sent as note word 2.
  EXPECT_EQ(FeedEvents(), 0);
  EXPECT_TRUE(PlayStarted());
  EXPECT_THAT(Played(),
              ElementsAre("12(0)", "14(0,4,4,4,4)", "14(2,0,4,6,4)", "14(12,2,4,2,4)", "3(1)"));
}

TEST_F(PlayerTest, ANineVoiceSongDropsVoicesNineAndTenWithoutACall) {
  RolSong s;
  s.voice_mode = 1;
  s.voices[8].notes = {{60, 2}, {61, 2}};
  s.voices[9].notes = {{62, 1}, {63, 1}};
  s.voices[9].instruments = {{0, "PIANO1"}};
  s.voices[10].volumes = {{1, 0.5f}};
  ASSERT_EQ(Load(s), song::kSongReady);
  // Voice 9's notes and instrument and voice 10's volume are read and used up, yet no call is made
  // for them, not even a voice selection.
  EXPECT_EQ(FeedAll(), 0);
  EXPECT_THAT(Played(), ElementsAre("12(8)", "14(0,2,4,2,4)", "14(1,2,4,2,4)", "3(1)"));
  EXPECT_EQ(Player().Reader().Voice(9).note_time, 2) << "the dropped events were taken";
  EXPECT_EQ(Player().Reader().Voice(10).volume.remaining, 0);
}

TEST_F(PlayerTest, EventsAtOneTimeGoByKindThenByVoice) {
  RolSong s;
  s.tempo = {{0, 1.0f}};
  s.voices[0].notes = {{60, 4}};
  s.voices[1].notes = {{61, 4}};
  s.voices[3].notes = {{63, 4}};
  s.voices[3].instruments = {{0, "FLUTE"}};
  s.voices[5].instruments = {{0, "PIANO1"}};
  s.voices[2].pitches = {{0, 1.0f}};
  s.voices[4].volumes = {{0, 1.0f}, {4, 0.5f}};
  s.voices[6].notes = {{0, 2}, {66, 2}};
  ASSERT_EQ(Load(s), song::kSongReady);
  // At time 0 the order is instruments, volume, pitch, tempo, then notes, each kind by rising
  // voice. A 12 call is made only when the voice changes, so voice 6's note at 2 needs none, but
  // the volume at 4 re-selects voice 4.
  EXPECT_EQ(FeedAll(), 0);
  EXPECT_THAT(Played(),
              ElementsAre("12(3)", "16([22],0,4)", "12(5)", "16([11],0,4)",        // instruments
                          "12(4)", "8(128,128,0,4)",                               // volume
                          "12(2)", "17(0,0,100,0,4)",                              // pitch
                          "12(0)", "9(120,0,4)", "3(1)", "4()", "3(0)", "2(0,4)",  // tempo
                          "14(0,4,4,4,4)", "12(1)", "14(1,4,4,4,4)", "12(3)", "14(3,4,4,4,4)",
                          "12(6)", "14(2,0,4,2,4)",  // notes at 0
                          "14(6,2,4,2,4)",           // voice 6 at 2
                          "12(4)", "8(64,128,4,4)",  // at 4
                          "3(1)"));
}

TEST_F(PlayerTest, ARefusedEventIsOfferedAgainWithoutReselectingItsVoice) {
  RolSong s;
  s.voices[2].notes = {{60, 1}, {62, 1}, {64, 1}};
  ASSERT_EQ(Load(s), song::kSongReady);
  // The second and third calls of function 14 are refused, so the second note is offered three
  // times. The repeats have no 12 before them, and 3(1) follows the first refusal.
  driver_.RefuseCall(14, 2);
  driver_.RefuseCall(14, 3);
  EXPECT_EQ(FeedEvents(), 1);
  EXPECT_TRUE(PlayStarted());
  EXPECT_EQ(FeedEvents(), 1);
  EXPECT_EQ(FeedEvents(), 0);
  EXPECT_THAT(Played(), ElementsAre("12(2)", "14(0,1,4,1,4)", "14(2,1,4,1,4)", "3(1)",
                                    "14(2,1,4,1,4)", "14(2,1,4,1,4)", "14(4,1,4,1,4)"));
}

TEST_F(PlayerTest, ATempoEventAtTimeZeroWaitsForTheDriverThenRestartsTheClock) {
  RolSong s;
  s.time_base = 8;
  s.tempo = {{0, 2.0f}, {16, 0.5f}};
  s.voices[0].notes = {{60, 16}, {60, 16}};
  ASSERT_EQ(Load(s), song::kSongReady);
  // Tempo 2.0 on base 120 gives 240 and 0.5 at tick 16 gives 60. With busy_polls = 3, four 4()
  // calls fall between 3(1) and 3(0) before 2(0,8) restarts the clock.
  driver_.busy_polls = 3;
  EXPECT_EQ(FeedAll(), 0);
  EXPECT_THAT(Played(),
              ElementsAre("12(0)", "9(240,0,8)", "3(1)", "4()", "4()", "4()", "4()", "3(0)",
                          "2(0,8)", "14(0,16,8,16,8)", "9(60,16,8)", "14(0,16,8,16,8)", "3(1)"));
  EXPECT_TRUE(PlayStarted());
}

TEST_F(PlayerTest, ATempoEventAtTimeZeroOnceRefusedIsSentWithoutTheWait) {
  RolSong s;
  s.tempo = {{0, 1.5f}};
  ASSERT_EQ(Load(s), song::kSongReady);
  driver_.RefuseCall(9, 2);  // the first call of function 9 sets the base tempo
  EXPECT_EQ(FeedEvents(), 1);
  // The refused time-zero tempo is sent again on the next feed, with no 3(1), 4() or 3(0) around
  // it.
  EXPECT_EQ(FeedEvents(), 0);
  EXPECT_THAT(Played(), ElementsAre("12(0)", "9(180,0,4)", "3(1)", "9(180,0,4)"));
}

TEST_F(PlayerTest, ValuesAreScaledForTheDriver) {
  struct Case {
    const char* what;
    song::EventKind kind;
    float value;
    std::string call;
  };
  // Values scale as traced here: volume 0.5 gives 0.5 × 128 = 64. Pitch p gives (p − 1) × 100, so
  // 4.0 gives 300. Tempo multiplies base 120, so 255 gives 30600, while 1000 would give 120000 and
  // saturates at 32767.
  const Case cases[] = {
      {"volume 0.5", song::EventKind::kVolume, 0.5f, "8(64,128,3,4)"},
      {"volume 1.0", song::EventKind::kVolume, 1.0f, "8(128,128,3,4)"},
      {"volume 0", song::EventKind::kVolume, 0.0f, "8(0,128,3,4)"},
      {"pitch 1.0", song::EventKind::kPitch, 1.0f, "17(0,0,100,3,4)"},
      {"pitch 1.5", song::EventKind::kPitch, 1.5f, "17(0,50,100,3,4)"},
      {"pitch 0.5", song::EventKind::kPitch, 0.5f, "17(0,-50,100,3,4)"},
      {"pitch 2.0", song::EventKind::kPitch, 2.0f, "17(0,100,100,3,4)"},
      {"pitch beyond 16-bit products", song::EventKind::kPitch, 4.0f, "17(0,300,100,3,4)"},
      {"tempo 2.0 on 120", song::EventKind::kTempo, 2.0f, "9(240,3,4)"},
      {"tempo 0.75 on 120", song::EventKind::kTempo, 0.75f, "9(90,3,4)"},
      {"tempo beyond 16 bits saturates", song::EventKind::kTempo, 255.0f, "9(30600,3,4)"},
      {"tempo far beyond 16 bits", song::EventKind::kTempo, 1000.0f, "9(32767,3,4)"},
  };
  for (const Case& c : cases) {
    RolSong s;
    // Each case puts its single event at tick 3 and loads its own song, with EndSong in between.
    if (c.kind == song::EventKind::kTempo) s.tempo = {{3, c.value}};
    if (c.kind == song::EventKind::kVolume) s.voices[0].volumes = {{3, c.value}};
    if (c.kind == song::EventKind::kPitch) s.voices[0].pitches = {{3, c.value}};
    driver_.ClearCalls();
    ASSERT_EQ(Load(s), song::kSongReady);
    EXPECT_EQ(FeedEvents(), 0);
    EXPECT_THAT(Played(), ElementsAre("12(0)", c.call, "3(1)")) << c.what;
    EndSong();
  }
}

TEST(FloatToFixed, ScalesBy128CutTowardZero) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float f;
    int16_t expected;
  };
  // Traced through ×128, cut toward zero: 1/256 gives 0.5 → 0 and 2.999 gives 383.87 → 383. 255.99
  // gives 32766, and 256 reaches 32768, which saturates at 32767. Negatives, −inf and NaN give 0.
  const Case cases[] = {
      {1.0f, 128},     {1.5f, 192},      {120.0f, 15360},    {0.5f, 64},      {1.0f / 128, 1},
      {1.0f / 256, 0}, {0.0f, 0},        {-0.0f, 0},         {-1.0f, 0},      {-200.0f, 0},
      {0.0099f, 1},    {255.99f, 32766}, {1e-40f, 0},        {256.0f, 32767}, {1e9f, 32767},
      {inf, 32767},    {-inf, 0},        {std::nanf(""), 0}, {2.999f, 383},
  };
  for (const Case& c : cases) EXPECT_EQ(song::FloatToFixed(c.f), c.expected) << c.f;
}

TEST_F(PlayerTest, BaseTemposTakeTheirIntegerPart) {
  for (auto [tempo, sent] : {std::pair{120.9f, "9(120,0,4)"},
                             {0.5f, "9(0,0,4)"},
                             {300.0f, "9(300,0,4)"},
                             {-5.0f, "9(0,0,4)"}}) {
    RolSong s;
    s.base_tempo = tempo;
    driver_.ClearCalls();
    ASSERT_EQ(Load(s), song::kSongReady);
    // Index 7 is the base-tempo call: five set-up calls, then 18 and 2, then 9.
    EXPECT_EQ(driver_.Log()[7], sent) << tempo;
    EndSong();
  }
}

TEST_F(PlayerTest, InstrumentsSendTheirTimbreInPlace) {
  RolSong s;
  s.voices[1].instruments = {
      {0, "piano1"}, {4, "CELLO"}, {6, "PIANO1PIANO1"}, {8, "piano1"}, {9, "DRUM"}};
  // Names match without regard to case: "piano1" sends the bank's PIANO1. CELLO and the
  // twelve-letter name send nothing.
  ASSERT_EQ(Load(s), song::kSongReady);
  EXPECT_EQ(FeedAll(), 0);
  // CELLO is not in the bank, nor is a name too long for any bank: nothing is
  // sent for them.
  EXPECT_THAT(Played(),
              ElementsAre("12(1)", "16([11],0,4)", "16([11],8,4)", "16([33],9,4)", "3(1)"));
  // Only the three 16 calls are checked, for the address and size of the block each one passes.
  std::vector<const RecordedCall*> timbres;
  for (const RecordedCall& c : driver_.Calls()) {
    if (c.function == 16) timbres.push_back(&c);
  }
  ASSERT_EQ(timbres.size(), 3u);
  EXPECT_EQ(timbres[0]->block, timbres[1]->block) << "one cached timbre, one address";
  EXPECT_EQ(timbres[0]->block_words, 28);
  // The block sent is the cache's own stored values, and the cache holds two timbres, piano1 and
  // DRUM.
  EXPECT_EQ(timbres[0]->block, Player().Timbres().Get("piano1", nullptr)->values);
  EXPECT_EQ(timbres[2]->words[27], 27);
  EXPECT_EQ(Player().Timbres().Count(), 2);
}

// More than 64 notes and 12 events a track, with refusals on both sides of
// every refill: each event goes out once, in order.
TEST_F(PlayerTest, LongTracksAreRefilledAndPutBackAcrossRefills) {
  RolSong s;
  s.voices[0].notes = RepeatNotes({{60, 2}, {0, 1}, {67, 3}}, 200);
  s.voices[7].notes = RepeatNotes({{48, 5}}, 90);
  // One volume every 10 ticks: 40 volume events on voice 7, more than the 12 one refill holds.
  for (int i = 0; i < 40; ++i) s.voices[7].volumes.push_back({int16_t(i * 10), 0.5f});
  ASSERT_EQ(Load(s), song::kSongReady);

  std::vector<std::string> taken;
  int calls = 0;
  // The log is not kept, since only the answer function's own list is compared.
  driver_.keep_log = false;
  driver_.answer = [&](const RecordedCall& c) -> std::optional<int16_t> {
    // Polls (function 4) answer 0 and calls other than notes and volumes are accepted, so only the
    // refusals chosen below occur.
    if (c.function != 14 && c.function != 8) return c.function == 4 ? 0 : 1;
    ++calls;
    // Refuse around the chunk boundaries and every seventh event otherwise.
    if (calls % 7 == 0 || calls == 64 || calls == 65 || calls == 66) return 0;
    taken.push_back(std::to_string(c.function) + ":" + std::to_string(c.words[0]) + "/" +
                    std::to_string(c.words[1]));
    return 1;
  };
  // More than 40 refusals: every seventh of the note and volume calls, plus calls 64 to 66.
  const int refusals = FeedAll();
  EXPECT_GT(refusals, 40);
  std::vector<std::string> expected;
  // In time order: voice 0 at 0,2,3,6,... voice 7 notes every 5 ticks, volume every 10.
  struct Pending {
    int time, kind, voice;
    std::string text;
  };
  std::vector<Pending> all;
  int t = 0;
  for (const RolNote& n : s.voices[0].notes) {
    all.push_back({t, 5, 0,
                   "14:" + std::to_string(n.note ? n.note - 60 : 2) + "/" +
                       std::to_string(n.note ? n.duration : 0)});
    t += n.duration;
  }
  t = 0;
  for (const RolNote& n : s.voices[7].notes) {
    all.push_back(
        {t, 5, 7, "14:" + std::to_string(n.note - 60) + "/" + std::to_string(n.duration)});
    t += n.duration;
  }
  for (const RolValue& v : s.voices[7].volumes) all.push_back({v.time, 2, 7, "8:64/128"});
  // Expected order: by time, then kind (volume as 2 before notes as 5), then voice. stable_sort
  // keeps each voice's own order among equal keys.
  std::stable_sort(all.begin(), all.end(), [](const Pending& a, const Pending& b) {
    return std::tie(a.time, a.kind, a.voice) < std::tie(b.time, b.kind, b.voice);
  });
  for (const Pending& p : all) expected.push_back(p.text);
  EXPECT_THAT(taken, ElementsAreArray(expected));
}

TEST_F(PlayerTest, AReadFailureDuringPlayEndsTheTracksItHits) {
  RolSong s;
  s.voices[0].notes = RepeatNotes({{60, 1}}, 100);
  for (int i = 0; i < 20; ++i) s.voices[1].volumes.push_back({int16_t(i), 1.0f});
  s.voices[2].notes = {{50, 500}};
  ASSERT_EQ(Load(s), song::kSongReady);
  // Reads fail only after the load, so each track keeps the chunk already read and ends when it
  // needs the next.
  dos_.FailReads(true);
  EXPECT_EQ(FeedAll(10), 0);
  int notes0 = 0, volumes = 0, notes2 = 0;
  for (const RecordedCall& c : driver_.Calls()) {
    if (c.function == 14 && c.words[0] == 0) ++notes0;
    // −10 is pitch 50 less 60: voice 2's single long note.
    if (c.function == 14 && c.words[0] == -10) ++notes2;
    if (c.function == 8) ++volumes;
  }
  EXPECT_EQ(notes0, 64) << "the first chunk is played, the rest cannot be read";
  // The first chunk of volume events is 12 entries, the same as the per-track event count above.
  EXPECT_EQ(volumes, 12);
  EXPECT_EQ(notes2, 1);
  EXPECT_TRUE(TrackGivenUp());
}

TEST_F(PlayerTest, NotesAtNegativeTimesAreNeverChosenAndTheSongStillEnds) {
  RolSong s;
  s.voices[4].total = 10;
  // Voice 4's first note lasts −3 ticks, so its second note starts at −3. That note and voice 5's
  // volumes are never sent, yet the feed still returns 0.
  s.voices[4].notes = {{60, -3}, {61, 13}};
  s.voices[5].volumes = {{-2, 1.0f}, {1, 1.0f}};
  s.voices[6].notes = {{62, 1}};
  ASSERT_EQ(Load(s), song::kSongReady);
  EXPECT_EQ(FeedAll(), 0);
  EXPECT_THAT(Played(), ElementsAre("12(4)", "14(0,-3,4,-3,4)", "12(6)", "14(2,1,4,1,4)", "3(1)"));
}

TEST_F(PlayerTest, ALostDriverLooksLikeARefusal) {
  RolSong s;
  s.voices[0].notes = {{60, 1}, {61, 1}};
  ASSERT_EQ(Load(s), song::kSongReady);
  driver_.answer = [](const RecordedCall& c) -> std::optional<int16_t> {
    // std::nullopt stands for a driver that gave no answer at all. The feed treats it as a refusal
    // and marks the driver lost.
    if (c.function == 14) return std::nullopt;
    return 1;
  };
  EXPECT_EQ(FeedEvents(), 1);
  EXPECT_TRUE(platform::sound::SoundDriverLost());
}

TEST_F(PlayerTest, LoadErrorsLeaveNothingOpen) {
  struct Case {
    const char* what;
    const char* song;
    const char* bank;
    int expected;
  };
  // Two hundred zero bytes are too short for a song, and 28 'A' bytes are not a bank.
  dos_.Add("short.rol", std::vector<uint8_t>(200, 0));
  dos_.Add("song.rol", WriteRol(RolSong{}));
  dos_.Add("fake.bnk", std::vector<uint8_t>(28, 'A'));
  const Case cases[] = {
      {"missing bank", "song.rol", "none.bnk", song::kBankError},
      {"not a bank", "song.rol", "fake.bnk", song::kBankError},
      {"missing song", "none.rol", "standard.bnk", song::kSongOpenError},
      {"short song", "short.rol", "standard.bnk", song::kSongReadError},
  };
  for (const Case& c : cases) {
    driver_.ClearCalls();
    EXPECT_EQ(LoadSong(c.song, c.bank), c.expected) << c.what;
    // Each failed load has made only the set-up calls and leaves no file handle open after
    // EndSong.
    EXPECT_THAT(driver_.Log(), ElementsAreArray(kSetUp)) << c.what;
    EndSong();
    EXPECT_EQ(dos_.OpenHandles(), 0) << c.what;
  }
}

}  // namespace
}  // namespace songplay::testing
