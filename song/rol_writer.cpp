/*
 * Builds a ROL file in memory from a RolSong. It starts with a zeroed header holding the time
 * base, voice mode and base tempo at the offsets SongHeader reads them from. Then comes the tempo
 * track, followed by the note, instrument, volume and pitch tracks of each of the 11 voices, each
 * track followed by a gap of marker bytes. Counts default to the true sizes but can be overridden
 * to produce broken files.
 */
#include "song/rol_writer.h"

#include <bit>
#include <cstring>

#include "platform/little_endian.h"

namespace song {

namespace {

constexpr int kHeaderSize = 201;
constexpr int kGap = 15;

void Word(std::vector<uint8_t>& out, int16_t w) {
  out.resize(out.size() + 2);
  platform::WriteLe16(&out[out.size() - 2], w);
}

void Float(std::vector<uint8_t>& out, float f) {
  out.resize(out.size() + 4);
  platform::WriteLe32(&out[out.size() - 4], std::bit_cast<uint32_t>(f));
}

// Gaps carry a marker byte so a reader that lands in one reads nonsense.
void Gap(std::vector<uint8_t>& out) {
  out.insert(out.end(), kGap, 0xA5);
}

void Values(std::vector<uint8_t>& out, const std::vector<RolValue>& values,
            std::optional<int16_t> count) {
  Word(out, count.value_or(static_cast<int16_t>(values.size())));
  for (const RolValue& v : values) {
    Word(out, v.time);
    Float(out, v.value);
  }
  Gap(out);
}

}  // namespace

std::vector<uint8_t> WriteRol(const RolSong& song) {
  std::vector<uint8_t> out(kHeaderSize, 0);
  platform::WriteLe16(&out[44], song.time_base);
  out[53] = song.voice_mode;
  platform::WriteLe32(&out[197], std::bit_cast<uint32_t>(song.base_tempo));

  Word(out, song.tempo_count.value_or(static_cast<int16_t>(song.tempo.size())));
  if (song.tempo.empty()) {
    // An empty tempo list still gets one zero-filled time-and-float record, which is the
    // placeholder ReadTempoTrack skips when the count is not above 0.
    out.insert(out.end(), 6, 0);
  } else {
    for (const RolValue& v : song.tempo) {
      Word(out, v.time);
      Float(out, v.value);
    }
  }
  Gap(out);

  for (size_t i = 0; i < song.voices.size(); ++i) {
    const RolVoice& voice = song.voices[i];
    int total = 0;
    for (const RolNote& n : voice.notes) total += n.duration;
    Word(out, voice.total.value_or(static_cast<int16_t>(total)));
    for (const RolNote& n : voice.notes) {
      Word(out, n.note);
      Word(out, n.duration);
    }
    Gap(out);
    Word(out, voice.instrument_count.value_or(static_cast<int16_t>(voice.instruments.size())));
    for (const RolInstrument& ins : voice.instruments) {
      Word(out, ins.time);
      uint8_t name[12] = {};
      // Longer names are cut to 12 bytes; shorter ones are followed by zero bytes.
      std::memcpy(name, ins.name.data(), std::min<size_t>(ins.name.size(), sizeof(name)));
      out.insert(out.end(), name, name + sizeof(name));
    }
    Gap(out);
    Values(out, voice.volumes, voice.volume_count);
    const bool last = i + 1 == song.voices.size();
    Values(out, voice.pitches, voice.pitch_count);
    // Without final_gap, the file ends right after the last voice's pitch records.
    if (last && !song.final_gap) out.resize(out.size() - kGap);
  }
  return out;
}

}  // namespace song
