// The driver's calls: offline rendering ahead, the live refusal wait, the call
// log, and frames that break the protocol.
#include "sounddrv/synth/driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "client.h"

namespace {

using namespace sounddrv;
using namespace sounddrv_test;

Frame F(uint16_t function, std::vector<int16_t> words) {
  Frame f;
  f.function = function;
  f.count = static_cast<uint16_t>(words.size());
  std::copy(words.begin(), words.end(), f.words.begin());
  return f;
}

int16_t Call(Driver& d, uint16_t function, std::vector<int16_t> words = {}) {
  bool malformed = false;
  const int16_t ax = DriverCall(d, F(function, std::move(words)), &malformed);
  EXPECT_FALSE(malformed) << "function " << function;
  return ax;
}

// The set-up a song player sends: 48 ticks a beat, 120 bpm from 0.
void SongSetUp(Driver& d) {
  Call(d, 5);
  Call(d, 0);
  Call(d, 23, {1});
  Call(d, 10, {0});
  Call(d, 6, {0});
  Call(d, 18, {48});
  Call(d, 2, {0, 48});
  Call(d, 9, {120, 0, 48});
  Call(d, 12, {0});
}

TEST(Driver, OfflineRendersAheadOnlyWhenItMust) {
  TempDir dir;
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(WavOpen(wav, dir.path + "/out.wav", 44100, &error));
  Driver d;
  DriverConfig config;
  config.offline = true;
  config.wav = &wav;
  DriverInit(d, config);
  SongSetUp(d);
  // Quarter-beat notes (an eighth of a second) until the queue refuses.
  int taken = 0;
  while (Call(d, 14, {0, 12, 48, 12, 48}) != 0) ++taken;
  EXPECT_EQ(taken, kVoiceQueueCapacity);
  EXPECT_EQ(d.seq.rendered, 0) << "a stopped clock renders nothing";
  Call(d, 3, {1});
  // Refused once more, having rendered until the queue was half empty: 16
  // notes played, the last starting at 15/8 s.
  EXPECT_EQ(Call(d, 14, {0, 12, 48, 12, 48}), 0);
  EXPECT_EQ(SeqVoiceQueueCount(d.seq), kVoiceQueueCapacity / 2);
  EXPECT_NEAR(static_cast<double>(d.seq.rendered) / fm::kChipRate, 15 / 8.0, 0.1);
  EXPECT_EQ(Call(d, 14, {0, 12, 48, 12, 48}), 1) << "the next offer is taken";
  EXPECT_EQ(Call(d, 4), 0) << "renders until everything is played";
  const double seconds = static_cast<double>(d.seq.rendered) / fm::kChipRate;
  EXPECT_NEAR(seconds, (kVoiceQueueCapacity + 1) / 8.0, 0.1);
  DriverPlayOut(d);
  ASSERT_TRUE(WavClose(wav, UnfinishedWav::kKeep, &error)) << error;
  // The file holds the song and the last note's release (about a second for
  // the default timbre's release rate 6).
  const double file_seconds = static_cast<double>(wav.samples) / 44100;
  EXPECT_GT(file_seconds, seconds + 0.5);
  EXPECT_LT(file_seconds, seconds + 1.5);
}

TEST(Driver, LiveRefusalWaitsBeforeAnsweringZero) {
  Driver d;
  DriverConfig config;
  config.refusal_wait_ms = 30;
  DriverInit(d, config);
  SongSetUp(d);
  while (Call(d, 14, {0, 12, 48, 12, 48}) != 0) {
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call(d, 14, {0, 12, 48, 12, 48}), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  EXPECT_NE(Call(d, 4), 0) << "still to be played";
  // The device takes samples: room again.
  std::vector<int16_t> buffer(48000);
  Call(d, 3, {1});
  DriverRenderLive(d, buffer.data(), static_cast<int>(buffer.size()));
  EXPECT_EQ(Call(d, 14, {0, 12, 48, 12, 48}), 1);
}

TEST(Driver, CallsWithTooFewWordsAreMalformed) {
  Driver d;
  DriverInit(d, {});
  struct Case {
    uint16_t function;
    int words;
  };
  const Case cases[] = {{14, 4}, {16, 29}, {9, 2}, {8, 3}, {17, 4}, {2, 1}, {12, 0}};
  for (const Case& k : cases) {
    bool malformed = false;
    DriverCall(d, F(k.function, std::vector<int16_t>(k.words, 1)), &malformed);
    EXPECT_TRUE(malformed) << "function " << k.function;
  }
  // Nonsense values in a well-formed frame are taken and dropped.
  EXPECT_EQ(Call(d, 14, {0, 12, 0, 12, 48}), 1) << "zero denominator";
  EXPECT_EQ(Call(d, 14, {0, -12, 48, 12, 48}), 1) << "negative length";
  EXPECT_EQ(Call(d, 17, {0, 5, 0, 0, 48}), 1) << "zero bend denominator";
  EXPECT_FALSE(SeqPending(d.seq));
}

TEST(Driver, CallLogRecordsEveryCall) {
  TempDir dir;
  const std::string path = dir.path + "/calls.log";
  FILE* log = std::fopen(path.c_str(), "w");
  Driver d;
  DriverConfig config;
  config.log = log;
  DriverInit(d, config);
  SongSetUp(d);
  Call(d, 14, {-3, 24, 48, 24, 48});
  std::fclose(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("0 fn 14 -3 24 48 24 48 -> 1\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("0 fn 9 120 0 48 -> 1\n"), std::string::npos) << text.str();
}

}  // namespace
