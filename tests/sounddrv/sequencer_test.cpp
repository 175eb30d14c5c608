// The driver's timekeeping and voices, heard through the chip: note times
// through the tempo map, pitch with transposition and bend, volume, timbres,
// bounded queues, percussive mode, flush.
#include "sounddrv/synth/sequencer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "measure.h"

namespace {

using namespace sounddrv;
using namespace sounddrv_test;

constexpr int kRate = fm::kChipRate;

// A pure sine: the carrier alone at full level, instant attack and release.
Timbre SineTimbre() {
  Timbre t{};
  const int16_t mod[kOperatorFields] = {0, 1, 0, 0, 0, 1, 0, 15, 63, 0, 0, 0, 0};
  const int16_t car[kOperatorFields] = {0, 1, 0, 15, 0, 1, 0, 15, 0, 0, 0, 0, 0};
  for (int i = 0; i < kOperatorFields; ++i) {
    t[i] = mod[i];
    t[kOperatorFields + i] = car[i];
  }
  return t;
}

Beats B(int num, int den = 1) {
  Beats b = 0;
  EXPECT_TRUE(ToBeats(num, den, &b));
  return b;
}

struct Song {
  Sequencer seq;
  Song(int bpm = 120) {
    SeqReset(seq);
    SeqSetStartTime(seq, 0);
    EXPECT_TRUE(SeqSetTempo(seq, bpm, 0));
    for (int v = 0; v < kVoiceCount; ++v) {
      SeqSelectVoice(seq, v);
      EXPECT_TRUE(SeqSetTimbre(seq, SineTimbre(), 0));
    }
    SeqSelectVoice(seq, 0);
  }
  Samples Play(size_t n) {
    SeqRun(seq, true);
    Samples s(n);
    SeqRender(seq, s.data(), static_cast<int64_t>(n));
    return s;
  }
};

// Starts of sound: each first non-zero sample after at least gap silent ones.
std::vector<size_t> Onsets(const Samples& s, size_t gap = 200) {
  std::vector<size_t> onsets;
  size_t silent = gap;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) {
      ++silent;
      continue;
    }
    if (silent >= gap) onsets.push_back(i);
    silent = 0;
  }
  return onsets;
}

TEST(Sequencer, NotesSoundAtTheirBeatsThroughTheTempoMap) {
  Song song(120);
  // Beat 0: a note of one beat; a rest of one beat; at beat 2 a note of half a
  // beat that takes one, with the tempo halved from beat 2 on; then at beat 3
  // a note of half a beat.
  EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(1), B(1)));
  EXPECT_TRUE(SeqPlayNote(song.seq, 2, 0, B(1)));
  EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(1, 2), B(1)));
  EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(1, 2), B(1, 2)));
  EXPECT_TRUE(SeqSetTempo(song.seq, 60, B(2)));
  const Samples s = song.Play(3 * kRate);
  // 120 bpm: a beat is half a second; 60 bpm from beat 2 (one second in).
  const std::vector<size_t> expected = {0, static_cast<size_t>(kRate), 2 * kRate};
  const auto onsets = Onsets(s);
  ASSERT_EQ(onsets.size(), expected.size());
  for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], expected[i], 1) << i;
  // The first note stops at half a second (with its short release).
  EXPECT_GT(PeakAbs(s, kRate / 2 - 300, kRate / 2 - 10), 4000);
  EXPECT_EQ(PeakAbs(s, kRate / 2 + 300, kRate), 0);
  // The last note (half a beat at 60 bpm) ends at 2.5 s.
  EXPECT_GT(PeakAbs(s, kRate * 5 / 2 - 300, kRate * 5 / 2 - 10), 4000);
  EXPECT_EQ(PeakAbs(s, kRate * 5 / 2 + 300, s.size()), 0);
}

TEST(Sequencer, PitchTranspositionAndBend) {
  struct Case {
    int pitch, transpose, semis, num, den;
    double hz;
  };
  const Case cases[] = {{9, 0, 0, 0, 1, 440.0},       {0, 0, 0, 0, 1, 261.626},
                        {9, 12, 0, 0, 1, 880.0},      {9, -24, 0, 0, 1, 110.0},
                        {9, 0, 1, 0, 1, 466.164},     {9, 0, 0, 50, 100, 452.893},
                        {9, 0, 0, -50, 100, 427.474}, {-36, 0, 0, 0, 1, 32.703}};
  for (const Case& k : cases) {
    Song song;
    SeqSetTranspose(song.seq, k.transpose);
    EXPECT_TRUE(SeqSetBend(song.seq, k.semis + static_cast<double>(k.num) / k.den, 0));
    EXPECT_TRUE(SeqPlayNote(song.seq, k.pitch, B(4), B(4)));
    const Samples s = song.Play(kRate);
    EXPECT_NEAR(ZeroCrossingFrequency(s, 100, s.size(), kRate) / k.hz, 1.0, 0.001)
        << "pitch " << k.pitch << " transpose " << k.transpose << " bend " << k.semis << "+"
        << k.num << "/" << k.den;
  }
}

TEST(Sequencer, BendRetunesASoundingNote) {
  Song song;
  EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(4), B(4)));
  EXPECT_TRUE(SeqSetBend(song.seq, 2.0, B(1)));
  const Samples s = song.Play(kRate);
  EXPECT_NEAR(ZeroCrossingFrequency(s, 100, kRate / 2 - 100, kRate), 440.0, 0.5);
  EXPECT_NEAR(ZeroCrossingFrequency(s, kRate / 2 + 100, kRate, kRate), 493.883, 0.5);
  EXPECT_EQ(Onsets(s).size(), 1u) << "not struck again";
}

TEST(Sequencer, VolumeScalesTheCarrierLevel) {
  // Relative volume v takes a total level TL to 63 - (63 - TL) * v, in 0.75 dB
  // steps; a timbre change later keeps the volume.
  struct Case {
    int num, den;
    double db;
  };
  const Case cases[] = {
      {128, 128, 0.0}, {96, 128, 0.75 * 16}, {64, 128, 0.75 * 31}, {200, 128, 0.0}};
  for (const Case& k : cases) {
    Song song;
    EXPECT_TRUE(SeqSetVolume(song.seq, k.num, k.den, 0));
    EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(4), B(4)));
    EXPECT_TRUE(SeqSetTimbre(song.seq, SineTimbre(), B(1)));
    const Samples s = song.Play(kRate);
    EXPECT_NEAR(Db(4084 / PeakAbs(s, 0, kRate / 4)), k.db, 0.15) << k.num << "/" << k.den;
    EXPECT_NEAR(Db(4084 / PeakAbs(s, kRate * 3 / 4, kRate)), k.db, 0.15) << k.num << "/" << k.den;
  }
  // Volume 0 is the chip's quietest level, 47.25 dB down.
  Song quietest;
  EXPECT_TRUE(SeqSetVolume(quietest.seq, 0, 128, 0));
  EXPECT_TRUE(SeqPlayNote(quietest.seq, 9, B(1), B(1)));
  const Samples s = quietest.Play(kRate / 4);
  EXPECT_NEAR(Db(4084 / PeakAbs(s, 0, s.size())), 47.25, 0.5);
}

TEST(Sequencer, TimbreChangesAtItsTime) {
  Song song;
  Timbre quiet = SineTimbre();
  quiet[kOperatorFields + kTotalLevel] = 16;  // 12 dB down
  EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(2), B(2)));
  EXPECT_TRUE(SeqSetTimbre(song.seq, quiet, B(1)));
  const Samples s = song.Play(kRate);
  EXPECT_NEAR(Db(4084 / PeakAbs(s, 1000, kRate / 2 - 100)), 0.0, 0.1);
  EXPECT_NEAR(Db(4084 / PeakAbs(s, kRate / 2 + 100, kRate)), 12.0, 0.15);
}

TEST(Sequencer, QueuesAreBoundedAndDrainAsTheClockRuns) {
  Song song;  // its timbre event takes one place in the queue
  for (int i = 0; i < kVoiceQueueCapacity - 2; ++i) {
    ASSERT_TRUE(SeqPlayNote(song.seq, 0, B(1, 4), B(1, 4))) << i;
  }
  EXPECT_FALSE(SeqVoiceQueueFull(song.seq));
  EXPECT_TRUE(SeqPlayNote(song.seq, 0, B(1, 4), B(1, 4)));
  EXPECT_TRUE(SeqVoiceQueueFull(song.seq));
  EXPECT_FALSE(SeqPlayNote(song.seq, 0, B(1, 4), B(1, 4))) << "refused when full";
  // Rests take no room, another voice has its own queue.
  EXPECT_TRUE(SeqPlayNote(song.seq, 2, 0, B(1)));
  SeqSelectVoice(song.seq, 1);
  EXPECT_TRUE(SeqPlayNote(song.seq, 0, B(1), B(1)));
  SeqSelectVoice(song.seq, 0);
  // A stopped clock plays nothing.
  Samples still(kRate / 2);
  SeqRender(song.seq, still.data(), kRate / 2);
  EXPECT_TRUE(SeqVoiceQueueFull(song.seq));
  EXPECT_TRUE(SeqPending(song.seq));
  // One note's time (an eighth of a second at 120 bpm) makes room for one.
  song.Play(kRate / 8 + 1);
  EXPECT_FALSE(SeqVoiceQueueFull(song.seq));
  EXPECT_TRUE(SeqPlayNote(song.seq, 0, B(1, 4), B(1, 4)));
  // Pending until everything sent has been played: 31 notes of a quarter beat,
  // a beat of rest and one more note end at 4.5 s (120 bpm).
  song.Play(static_cast<size_t>((4.45 - 0.125) * kRate));
  EXPECT_TRUE(SeqPending(song.seq));
  song.Play(static_cast<size_t>(0.1 * kRate));
  EXPECT_FALSE(SeqPending(song.seq));
}

TEST(Sequencer, TempoQueueIsBoundedAndZeroTempoIsDropped) {
  Song song;
  for (int i = 1; i < kTempoQueueCapacity; ++i) ASSERT_TRUE(SeqSetTempo(song.seq, 100 + i, B(i)));
  EXPECT_TRUE(SeqTempoQueueFull(song.seq));
  EXPECT_FALSE(SeqSetTempo(song.seq, 90, B(99)));
  EXPECT_TRUE(SeqSetTempo(song.seq, 0, B(99))) << "taken, and dropped";
  EXPECT_TRUE(SeqSetTempo(song.seq, -5, B(99)));
}

TEST(Sequencer, PercussiveModeGivesDrumVoices) {
  // Voice 7 (snare) is noise from the chip's rhythm mode; voice 6 (bass drum)
  // is a tone at its pitch.
  for (int voice : {6, 7}) {
    Song song;
    SeqSetPercussive(song.seq, true);
    SeqSelectVoice(song.seq, voice);
    Timbre drum = SineTimbre();
    drum[kAttack] = 15;  // single-operator drums take the first operator
    drum[kTotalLevel] = 0;
    EXPECT_TRUE(SeqSetTimbre(song.seq, drum, 0));
    EXPECT_TRUE(SeqPlayNote(song.seq, 9, B(1), B(1)));
    const Samples s = song.Play(8192);
    EXPECT_GT(Rms(s, 0, 8192), 1000) << "voice " << voice;
    const double flatness = SpectralFlatness(s, 0, 8192);
    if (voice == 7) {
      EXPECT_GT(flatness, 0.2);
    }
    if (voice == 6) {
      EXPECT_NEAR(ZeroCrossingFrequency(s, 0, 8192, kRate), 440.0, 1.0);
    }
  }
  // In melodic mode voices 9 and 10 do not exist: their calls are taken and dropped.
  Song melodic;
  SeqSelectVoice(melodic.seq, 9);
  EXPECT_TRUE(SeqPlayNote(melodic.seq, 0, B(1), B(1)));
  const Samples s = melodic.Play(kRate / 4);
  EXPECT_EQ(PeakAbs(s, 0, s.size()), 0);
}

TEST(Sequencer, FlushStopsAndEmpties) {
  Song song;
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SeqPlayNote(song.seq, 0, B(1), B(1)));
  song.Play(kRate / 4);
  SeqFlush(song.seq);
  EXPECT_FALSE(SeqPending(song.seq));
  EXPECT_FALSE(song.seq.running);
  Samples after(kRate / 4);
  SeqRender(song.seq, after.data(), kRate / 4);
  EXPECT_EQ(PeakAbs(after, 500, after.size()), 0) << "released";
}

TEST(Sequencer, SameCallsGiveSameSamples) {
  auto run = [] {
    Song song(97);
    for (int v = 0; v < 9; ++v) {
      SeqSelectVoice(song.seq, v);
      for (int n = 0; n < 6; ++n) SeqPlayNote(song.seq, v * 3 - n, B(n + 1, 7), B(n + 2, 7));
      SeqSetBend(song.seq, 0.3 * v, B(v, 3));
    }
    return song.Play(kRate * 2);
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
