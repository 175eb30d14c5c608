#include "songplay/piano_roll.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "song/song_file.h"

namespace songplay {

namespace {

using platform::display::CgaColours;
using platform::display::Frame;
using platform::display::Rgb;
using song::kVoiceCount;

// Bright colours first, so that a song of few voices is all bright; dark
// blue would vanish on the black ground.
constexpr int kVoicePalette[kVoiceCount] = {14, 11, 10, 12, 13, 9, 15, 6, 3, 2, 5};
// Octave lines at every C, dim enough to stay behind the notes.
constexpr Rgb kOctaveLine = {40, 40, 64};
constexpr int kMiddleC = 60;
// A song of a few notes still shows them as notes, not as a wall: the pitch
// scale spans at least two octaves and leaves room above and below.
constexpr int kFewestRows = 25;
constexpr int kPitchMargin = 2;
// Notes this many pixels long or longer end one pixel early, so that
// repeated notes of one pitch stay apart.
constexpr int kGapFrom = 3;

struct Note {
  int voice;
  int pitch;
  int start;  // ticks
  int end;
};

// Calls `visit` for every sounding note the player would play: rests and
// notes of no length are skipped, as are voices 9 and 10 of a nine-voice
// song, which the player drops.
PianoRollResult ForEachNote(platform::Dos& dos, const std::string& path,
                            const std::function<void(const Note&)>& visit, int* dos_error) {
  song::SongReader reader(dos);
  song::SongFile file;
  file.name = path;
  *dos_error = dos.Open(path, platform::OpenMode::kRead, &file.handle);
  if (*dos_error != platform::dos_error::kOk) return PianoRollResult::kCannotOpen;
  bool readable = reader.ReadSongLayout(file);
  const int voices = file.header.VoiceMode() == 0 ? kVoiceCount : 9;
  for (int v = 0; readable && v < voices; ++v) {
    int16_t time = 0;
    while (reader.PeekEventTime(v, song::EventKind::kNote, &time)) {
      const song::EventRecord record = reader.TakeEvent(v, song::EventKind::kNote);
      if (record == nullptr) {
        readable = false;
        break;
      }
      const song::NoteEvent note = song::DecodeNote(record);
      if (note.note != 0 && note.duration > 0) visit({v, note.note, time, time + note.duration});
    }
  }
  readable = readable && !reader.TrackGivenUp();
  dos.Close(file.handle);
  return readable ? PianoRollResult::kDrawn : PianoRollResult::kDamaged;
}

void Fill(Frame* frame, int x0, int y0, int x1, int y1, Rgb colour) {
  for (int y = std::max(y0, 0); y < std::min(y1, frame->height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, frame->width); ++x) {
      uint8_t* p = &frame->rgb[(static_cast<size_t>(y) * frame->width + x) * 3];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

// Where the notes go: ticks 0 to `end` across, pitches `low` to `high`
// (one row each) from the bottom up.
struct Scale {
  int end = 0;
  int low = 0;
  int high = 0;
  int width = 0;
  int height = 0;

  int X(int tick) const { return static_cast<int>(int64_t{tick} * width / end); }
  // The top edge of a pitch's row and the top edge of the row below it.
  int RowTop(int pitch) const {
    const int64_t rows = int64_t{high} - low + 1;
    return height - static_cast<int>((int64_t{pitch} - low + 1) * height / rows);
  }
  int RowBottom(int pitch) const { return RowTop(pitch - 1); }
};

}  // namespace

PictureSize PianoRollSize(int side) {
  return {side, std::max(1, (side * 3 + 2) / 4)};
}

Rgb VoiceColour(int voice) {
  return CgaColours()[kVoicePalette[voice % kVoiceCount]];
}

PianoRollResult DrawPianoRoll(platform::Dos& dos, const std::string& path, int width, int height,
                              Frame* frame, int* dos_error) {
  *frame = Frame{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0)};
  Scale scale;
  scale.width = width;
  scale.height = height;
  int low = std::numeric_limits<int>::max();
  int high = std::numeric_limits<int>::min();
  const PianoRollResult measured = ForEachNote(
      dos, path,
      [&](const Note& n) {
        scale.end = std::max(scale.end, n.end);
        low = std::min(low, n.pitch);
        high = std::max(high, n.pitch);
      },
      dos_error);
  if (measured != PianoRollResult::kDrawn) return measured;
  if (scale.end == 0) {
    // No notes: the empty staff of a middle octave or two.
    low = high = kMiddleC;
  }
  scale.low = low - kPitchMargin;
  scale.high = high + kPitchMargin;
  if (const int rows = scale.high - scale.low + 1; rows < kFewestRows) {
    scale.low -= (kFewestRows - rows) / 2;
    scale.high = scale.low + kFewestRows - 1;
  }
  for (int pitch = scale.low; pitch <= scale.high; ++pitch) {
    if (pitch % 12 == 0) {
      const int y = scale.RowBottom(pitch) - 1;
      Fill(frame, 0, y, width, y + 1, kOctaveLine);
    }
  }
  if (scale.end == 0) return PianoRollResult::kDrawn;
  return ForEachNote(
      dos, path,
      [&](const Note& n) {
        const int x0 = scale.X(n.start);
        int x1 = std::max(scale.X(n.end), x0 + 1);
        if (x1 - x0 >= kGapFrom) --x1;
        const int y0 = scale.RowTop(n.pitch);
        const int y1 = std::max(scale.RowBottom(n.pitch), y0 + 1);
        Fill(frame, x0, y0, x1, y1, VoiceColour(n.voice));
      },
      dos_error);
}

}  // namespace songplay
