#include "tools/rol_writer.h"

#include <bit>
#include <cstring>

namespace songplay::writers {

namespace {

constexpr int kHeaderSize = 201;
constexpr int kGap = 15;

void Word(std::vector<uint8_t>& out, int16_t w) {
  out.push_back(static_cast<uint8_t>(w & 0xFF));
  out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(w) >> 8) & 0xFF));
}

void Float(std::vector<uint8_t>& out, float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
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
  out[44] = static_cast<uint8_t>(song.time_base & 0xFF);
  out[45] = static_cast<uint8_t>((static_cast<uint16_t>(song.time_base) >> 8) & 0xFF);
  out[53] = song.voice_mode;
  const uint32_t tempo_bits = std::bit_cast<uint32_t>(song.base_tempo);
  for (int i = 0; i < 4; ++i) out[197 + i] = static_cast<uint8_t>(tempo_bits >> (8 * i));

  Word(out, song.tempo_count.value_or(static_cast<int16_t>(song.tempo.size())));
  if (song.tempo.empty()) {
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
      std::memcpy(name, ins.name.data(), std::min<size_t>(ins.name.size(), sizeof(name)));
      out.insert(out.end(), name, name + sizeof(name));
    }
    Gap(out);
    Values(out, voice.volumes, voice.volume_count);
    const bool last = i + 1 == song.voices.size();
    Values(out, voice.pitches, voice.pitch_count);
    if (last && !song.final_gap) out.resize(out.size() - kGap);
  }
  return out;
}

std::vector<RolNote> RepeatNotes(const std::vector<RolNote>& pattern, int count) {
  std::vector<RolNote> notes;
  for (int i = 0; i < count; ++i) notes.push_back(pattern[i % pattern.size()]);
  return notes;
}

}  // namespace songplay::writers
