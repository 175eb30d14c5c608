/*
 * Parses the bytes of a Standard MIDI File of type 0 or 1 into a MidiSong. ReadMidiFile checks the
 * header chunk, walks the chunks and hands each MTrk body to a TrackReader with the track's index.
 * The reader decodes delta times, running status, meta, SysEx and channel events and appends
 * MidiMessage entries to the shared song; names go into song->texts, with each message's value as
 * the index. At the end the messages are stably sorted by tick, so equal ticks keep track order,
 * then order within the track.
 */
#include "songplay/midi_reader.h"

#include <algorithm>
#include <cstdio>

namespace songplay {

namespace {

// A chunk starts with a four-byte kind and a four-byte big-endian length.
constexpr size_t kChunkHeader = 8;
// Format, track count and division, 16 bits each.
constexpr uint32_t kHeaderBody = 6;
// A variable-length number holds at most 28 bits in four bytes.
constexpr int kMaxNumberBytes = 4;

constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kSysExEscape = 0xF7;
constexpr uint8_t kMetaChannelPrefix = 0x20;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaTrackName = 0x03;
constexpr uint8_t kMetaInstrumentName = 0x04;

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// "0x" and two hex digits plus the terminator fit in 8 bytes.
std::string Hex(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The events of one track chunk's body.
class TrackReader {
 public:
  TrackReader(std::span<const uint8_t> body, uint16_t track, MidiSong* song)
      : body_(body), track_(track), song_(song) {}

  bool Read(std::string* error) {
    // Each track counts its ticks from 0.
    int64_t tick = 0;
    // Running status: a data byte where a status is expected reuses this status.
    uint8_t running = 0;  // the last channel status; 0 when none may run on
    // The channel named by a channel prefix meta event. It is given to later track and instrument
    // names until a channel event clears it.
    uint8_t prefix = kNoChannel;
    while (at_ < body_.size()) {
      uint32_t delta = 0;
      if (!Number(&delta, error)) return false;
      // Deltas are at most 28 bits, so an int64 sum cannot overflow for any file that fits in
      // memory.
      tick += delta;
      // The song ends at the latest tick of any event in any track, meta events included.
      song_->end_tick = std::max(song_->end_tick, tick);
      uint8_t status = 0;
      if (!Byte(&status, error)) return false;
      if (status == kMeta) {
        // A meta or SysEx event cancels running status, so a data byte right after one is an
        // error.
        running = 0;
        uint8_t type = 0;
        uint32_t length = 0;
        if (!Byte(&type, error) || !Number(&length, error)) return false;
        std::span<const uint8_t> data;
        if (!Take(length, &data, error)) return false;
        // End-of-track stops the track; any bytes left in its chunk are ignored.
        if (type == kMetaEndOfTrack) return true;
        Meta(tick, type, data, &prefix);
        continue;
      }
      if (status == kSysEx || status == kSysExEscape) {
        running = 0;
        uint32_t length = 0;
        std::span<const uint8_t> data;
        if (!Number(&length, error) || !Take(length, &data, error)) return false;
        continue;
      }
      // Any other system status from 0xF1 to 0xFE is refused.
      if (status >= 0xF0) {
        return Fail(error, "a status byte (" + Hex(status) + ") that a MIDI file does not hold");
      }
      uint8_t first = 0;
      // A data byte in status position is the first data byte of a message repeating the running
      // status.
      if (status < 0x80) {
        if (running == 0) return Fail(error, "a data byte with no status before it");
        first = status;
        status = running;
      } else if (!Data(&first, error)) {
        return false;
      }
      running = status;
      // A channel event ends the channel prefix.
      prefix = kNoChannel;
      const uint8_t type = status & 0xF0;
      uint8_t second = 0;
      // Program change and channel pressure carry one data byte; every other channel message
      // carries two.
      if (type != 0xC0 && type != 0xD0 && !Data(&second, error)) return false;
      Channel(tick, type, static_cast<uint8_t>(status & 0x0F), first, second);
    }
    // A track without its end-of-track event ends with its chunk.
    return true;
  }

 private:
  // Tracks are numbered from 1 in messages; track_ counts from 0.
  bool Fail(std::string* error, const std::string& what) {
    *error = "track " + std::to_string(track_ + 1) + ": " + what;
    return false;
  }

  bool Byte(uint8_t* byte, std::string* error) {
    if (at_ >= body_.size()) return Fail(error, "its length ends inside an event");
    *byte = body_[at_++];
    return true;
  }

  bool Data(uint8_t* byte, std::string* error) {
    if (!Byte(byte, error)) return false;
    if (*byte >= 0x80) return Fail(error, "a data byte above 127 (" + Hex(*byte) + ")");
    return true;
  }

  // For example, 0x81 0x48 gives 1 << 7 | 0x48 = 200. A fifth byte with the top bit still set is
  // refused.
  bool Number(uint32_t* value, std::string* error) {
    *value = 0;
    for (int i = 0; i < kMaxNumberBytes; ++i) {
      uint8_t byte = 0;
      if (!Byte(&byte, error)) return false;
      *value = *value << 7 | (byte & 0x7F);
      if ((byte & 0x80) == 0) return true;
    }
    return Fail(error, "a variable-length number longer than four bytes");
  }

  bool Take(uint32_t length, std::span<const uint8_t>* data, std::string* error) {
    // Compared as size - at_ so a huge length cannot overflow at_ + length; at_ never passes size.
    if (length > body_.size() - at_) return Fail(error, "its length ends inside an event");
    *data = body_.subspan(at_, length);
    at_ += length;
    return true;
  }

  // Meta events other than the ones tested here, and malformed ones of those types, are dropped
  // without an error.
  void Meta(int64_t tick, uint8_t type, std::span<const uint8_t> data, uint8_t* prefix) {
    MidiMessage m;
    m.tick = tick;
    m.track = track_;
    if (type == kMetaChannelPrefix && data.size() == 1 && data[0] < 16) {
      *prefix = data[0];
    } else if (type == kMetaTempo && data.size() == 3) {
      m.kind = MidiKind::kTempo;
      // Microseconds per quarter note, big-endian in three bytes.
      m.value = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
      // A tempo of 0 would stop time: such an event is left out.
      if (m.value != 0) song_->messages.push_back(std::move(m));
    } else if (type == kMetaTrackName || type == kMetaInstrumentName) {
      m.kind = type == kMetaTrackName ? MidiKind::kTrackName : MidiKind::kInstrumentName;
      // The channel is kNoChannel unless a channel prefix is in force.
      m.channel = *prefix;
      // A name ends at a zero byte, as a bank's names do.
      m.value = static_cast<uint32_t>(song_->texts.size());
      song_->texts.emplace_back(data.begin(), std::find(data.begin(), data.end(), uint8_t{0}));
      song_->messages.push_back(std::move(m));
    }
  }

  void Channel(int64_t tick, uint8_t type, uint8_t channel, uint8_t first, uint8_t second) {
    MidiMessage m;
    m.tick = tick;
    m.track = track_;
    m.channel = channel;
    m.data1 = first;
    m.data2 = second;
    switch (type) {
      case 0x80:
        m.kind = MidiKind::kNoteOff;
        break;
      case 0x90:
        // A note-on with velocity 0 is read as a note-off.
        m.kind = second == 0 ? MidiKind::kNoteOff : MidiKind::kNoteOn;
        break;
      case 0xB0:
        m.kind = MidiKind::kControl;
        break;
      case 0xC0:
        m.kind = MidiKind::kProgram;
        break;
      case 0xE0:
        m.kind = MidiKind::kPitchWheel;
        // A 14-bit value, second byte high: for example, first 0x00 and second 0x40 give 8192, the
        // wheel's centre.
        m.value = static_cast<uint32_t>(second << 7 | first);
        break;
      default:  // key and channel pressure: nothing a ROL song can hold
        return;
    }
    song_->messages.push_back(std::move(m));
  }

  std::span<const uint8_t> body_;
  size_t at_ = 0;
  uint16_t track_;
  MidiSong* song_;
};

}  // namespace

// The song is reset first. A failure leaves whatever was read up to that point.
bool ReadMidiFile(std::span<const uint8_t> bytes, MidiSong* song, std::string* error) {
  *song = MidiSong{};
  if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd")) {
    *error = "not a MIDI file";
    return false;
  }
  // The 8-byte chunk header and the 6-byte body, 14 bytes in all.
  if (bytes.size() < kChunkHeader + kHeaderBody) {
    *error = "cut short in its header";
    return false;
  }
  const uint32_t header_length = Be32(&bytes[4]);
  if (header_length < kHeaderBody) {
    *error = "its header chunk says it is " + std::to_string(header_length) +
             " bytes long, less than the 6 it needs";
    return false;
  }
  // Written as a subtraction; bytes.size() is at least 14 here, so it cannot wrap.
  if (header_length > bytes.size() - kChunkHeader) {
    *error = "cut short in its header (it says " + std::to_string(header_length) + " bytes)";
    return false;
  }
  const int format = Be16(&bytes[8]);
  const int tracks = Be16(&bytes[10]);
  const uint16_t division = Be16(&bytes[12]);
  // Only formats 0 and 1 pass these checks.
  if (format == 2) {
    *error = "a type 2 MIDI file (independent patterns): only types 0 and 1 can be converted";
    return false;
  }
  if (format > 2) {
    *error = "MIDI file type " + std::to_string(format) + " is unknown";
    return false;
  }
  // A set top bit means SMPTE frames rather than ticks per quarter.
  if (division & 0x8000) {
    *error = "its times are in SMPTE frames: only ticks per quarter note can be converted";
    return false;
  }
  if (division == 0) {
    *error = "its header gives 0 ticks per quarter note";
    return false;
  }
  song->format = format;
  song->ticks_per_quarter = division;
  song->tracks = tracks;
  // Every three bytes of a track hold at most one event.
  song->messages.reserve(std::min<size_t>(bytes.size() / 3, 1 << 20));

  size_t at = kChunkHeader + header_length;
  int found = 0;
  // Reading stops after the promised number of MTrk chunks. Other chunks do not count, and
  // anything after the last track is ignored; a count of 0 gives a song with no messages.
  while (found < tracks) {
    // at never passes bytes.size(), because each chunk's length was checked before at advanced.
    if (bytes.size() - at < kChunkHeader) {
      *error = "cut short: the header promises " + std::to_string(tracks) + " tracks, " +
               std::to_string(found) + " are there";
      return false;
    }
    const uint32_t length = Be32(&bytes[at + 4]);
    const bool is_track = std::equal(&bytes[at], &bytes[at + 4], "MTrk");
    if (length > bytes.size() - at - kChunkHeader) {
      *error = "cut short: " + (is_track ? "track " + std::to_string(found + 1) : "a chunk") +
               " says it holds " + std::to_string(length) + " bytes, " +
               std::to_string(bytes.size() - at - kChunkHeader) + " follow";
      return false;
    }
    const std::span<const uint8_t> body = bytes.subspan(at + kChunkHeader, length);
    at += kChunkHeader + length;
    // Chunks of other kinds are skipped, as the format asks of readers.
    if (!is_track) continue;
    TrackReader reader(body, static_cast<uint16_t>(found), song);
    if (!reader.Read(error)) return false;
    ++found;
  }
  // The tracks were read one after another, so this merges them in time; being stable, it keeps
  // each track's own order at equal ticks.
  std::stable_sort(song->messages.begin(), song->messages.end(),
                   [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
  return true;
}

}  // namespace songplay
