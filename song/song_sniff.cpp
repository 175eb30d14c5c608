#include "song/song_sniff.h"

#include <bit>
#include <cmath>

#include "platform/little_endian.h"
#include "song/song_file.h"

namespace song {

namespace {

// Sensible ticks per beat. The base tempo is no limit: the player takes any
// value it finds there (zero, negative, not a number), and so must this.
constexpr int kMaxTimeBase = 1000;
// Tempo, volume and pitch events hold small positive multiples.
constexpr float kMaxMultiple = 100.0f;
constexpr int kMaxNote = 127;
// Beyond this many events the rest of the file is taken on trust.
constexpr int64_t kMaxEventsLooked = 1 << 16;

class Walker {
 public:
  Walker(const Peek& peek, int64_t length) : peek_(peek), length_(length) {}

  // False when what was seen is not a song; *seen_all false when the walk
  // stopped at bytes it could not see.
  bool Walk(bool* seen_all) {
    *seen_all = false;
    const uint8_t* h = Get(0, kSongHeaderSize);
    if (h == nullptr) return false;
    const int16_t time_base = platform::ReadLe16(h + 44);
    if (time_base < 1 || time_base > kMaxTimeBase || h[53] > 1) return false;
    p_ = kSongHeaderSize;
    int16_t tempo_count = 0;
    if (!Word(&tempo_count)) return Stop();
    if (tempo_count <= 0) {
      p_ += kValueEventSize;
    } else if (!ValueEvents(tempo_count)) {
      return Stop();
    }
    p_ += kTrackGap;
    for (voice_ = 0; voice_ < kVoiceCount; ++voice_) {
      if (!Notes()) return Stop();
      p_ += kTrackGap;
      if (!Instruments()) return Stop();
      p_ += kTrackGap;
      if (!Values()) return Stop();
      p_ += kTrackGap;
      if (!Values()) return Stop();
      if (voice_ < kVoiceCount - 1 || length_ < 0) p_ += kTrackGap;
    }
    *seen_all = true;
    // The gap after the last track may be left out.
    return length_ < 0 || length_ == p_ || length_ == p_ + kTrackGap;
  }

  bool SawFirstVoice() const { return voice_ > 0; }
  bool Blind() const { return blind_; }

 private:
  const uint8_t* Get(int64_t offset, size_t size) {
    if (length_ >= 0 && offset + static_cast<int64_t>(size) > length_) return nullptr;
    const uint8_t* bytes = peek_(offset, size);
    if (bytes == nullptr) blind_ = true;
    return bytes;
  }
  // Ends the walk: a song so far only when the bytes ran out of sight.
  bool Stop() { return !bad_ && blind_; }
  bool Fail() {
    bad_ = true;
    return false;
  }
  bool Word(int16_t* word) {
    const uint8_t* b = Get(p_, 2);
    if (b == nullptr) return length_ >= 0 && !blind_ ? Fail() : false;
    *word = platform::ReadLe16(b);
    p_ += 2;
    return true;
  }
  bool Count(int16_t* count) {
    if (!Word(count)) return false;
    return *count >= 0 || Fail();
  }
  bool Look() { return ++looked_ <= kMaxEventsLooked || (blind_ = true, false); }
  // An event's time: never negative, never before the one before it.
  bool Time(const uint8_t* e, int16_t* last) {
    const int16_t t = platform::ReadLe16(e);
    if (t < 0 || t < *last) return false;
    *last = t;
    return true;
  }
  bool ValueEvents(int16_t count) {
    int16_t last = 0;
    for (int i = 0; i < count; ++i) {
      if (!Look()) return false;
      const uint8_t* e = Get(p_, kValueEventSize);
      if (e == nullptr) return length_ >= 0 && !blind_ ? Fail() : false;
      const float v = std::bit_cast<float>(platform::ReadLe32(e + 2));
      if (!Time(e, &last) || !std::isfinite(v) || v < 0 || v > kMaxMultiple) return Fail();
      p_ += kValueEventSize;
    }
    return true;
  }
  bool Values() {
    int16_t count = 0;
    return Count(&count) && ValueEvents(count);
  }
  bool Instruments() {
    int16_t count = 0;
    if (!Count(&count)) return false;
    int16_t last = 0;
    for (int i = 0; i < count; ++i) {
      if (!Look()) return false;
      const uint8_t* e = Get(p_, kInstrumentEventSize);
      if (e == nullptr) return length_ >= 0 && !blind_ ? Fail() : false;
      if (!Time(e, &last)) return Fail();
      // A name of printable characters, ended by a zero byte within its room.
      int n = 0;
      while (n < kInstrumentEventSize - 2 && e[2 + n] != 0) {
        if (e[2 + n] < 0x20 || e[2 + n] > 0x7E) return Fail();
        ++n;
      }
      if (n == 0 || n > 9) return Fail();
      p_ += kInstrumentEventSize;
    }
    return true;
  }
  bool Notes() {
    int16_t total = 0;
    if (!Count(&total)) return false;
    int64_t sum = 0;
    while (sum < total) {
      if (!Look()) return false;
      const uint8_t* e = Get(p_, kNoteEventSize);
      if (e == nullptr) return length_ >= 0 && !blind_ ? Fail() : false;
      const int16_t note = platform::ReadLe16(e);
      const int16_t duration = platform::ReadLe16(e + 2);
      if (note < 0 || note > kMaxNote || duration <= 0) return Fail();
      sum += duration;
      p_ += kNoteEventSize;
    }
    return true;
  }

  const Peek& peek_;
  int64_t length_;
  int64_t p_ = 0;
  int voice_ = 0;
  int64_t looked_ = 0;
  bool blind_ = false;
  bool bad_ = false;
};

}  // namespace

SongLikeness SniffSong(const Peek& peek, int64_t length) {
  Walker walker(peek, length);
  bool seen_all = false;
  const bool fits = walker.Walk(&seen_all);
  if (!fits) return SongLikeness::kNo;
  if (seen_all && length >= 0) return SongLikeness::kWhole;
  // Part of a song is only worth a guess once a whole voice has been seen.
  return walker.SawFirstVoice() ? SongLikeness::kPartly : SongLikeness::kNo;
}

}  // namespace song
