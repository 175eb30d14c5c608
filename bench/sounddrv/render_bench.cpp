// Offline rendering speed with every channel busy, as a multiple of real time:
// the chip alone, the chip in rhythm mode, and the whole offline path (calls,
// sequencer, chip, resampling to 44.1 kHz).
#include <benchmark/benchmark.h>

#include <vector>

#include "sounddrv/fm/chip.h"
#include "sounddrv/synth/driver.h"

namespace {

using namespace sounddrv;

// A bright FM timbre with feedback, vibrato and tremolo on both operators.
Timbre BusyTimbre() {
  return {1, 3, 5, 12, 3, 1, 4, 5, 20, 1, 1, 1, 1,  //
          0, 1, 0, 13, 2, 1, 3, 6, 0,  1, 1, 0, 0,  //
          1, 2};
}

void KeyEveryChannel(fm::FmChip& chip, bool rhythm) {
  fm::FmWrite(chip, 0x01, 0x20);
  for (int ch = 0; ch < fm::kChannels; ++ch) {
    for (int op = 0; op < 2; ++op) {
      const int offset = fm::ModulatorOffset(ch) + 3 * op;
      fm::FmWrite(chip, 0x20 + offset, 0xE1 + op);
      fm::FmWrite(chip, 0x40 + offset, op == 0 ? 0x58 : 0x00);
      fm::FmWrite(chip, 0x60 + offset, 0xF4);
      fm::FmWrite(chip, 0x80 + offset, 0x25);
      fm::FmWrite(chip, 0xE0 + offset, ch & 3);
    }
    fm::FmWrite(chip, 0xC0 + ch, 0x0E);
    fm::FmWrite(chip, 0xA0 + ch, 0x41 + 13 * ch);
    fm::FmWrite(chip, 0xB0 + ch, 0x31);
  }
  fm::FmWrite(chip, 0xBD, rhythm ? 0xFF : 0xC0);
}

// Seconds of sound made per second of CPU.
void SetRealTime(benchmark::State& state, int64_t samples) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / fm::kChipRate, benchmark::Counter::kIsRate);
}

void BM_ChipAllChannels(benchmark::State& state) {
  const bool rhythm = state.range(0) != 0;
  fm::FmChip chip;
  fm::FmReset(chip);
  KeyEveryChannel(chip, rhythm);
  std::vector<int16_t> out(fm::kChipRate);
  for (auto _ : state) {
    fm::FmRender(chip, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(state, static_cast<int64_t>(state.iterations()) * fm::kChipRate);
}
BENCHMARK(BM_ChipAllChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

Frame Call(uint16_t function, std::vector<int16_t> words) {
  Frame f;
  f.function = function;
  f.count = static_cast<uint16_t>(words.size());
  std::copy(words.begin(), words.end(), f.words.begin());
  return f;
}

// Nine voices of quarter-beat notes at 120 bpm, rendered offline to 44.1 kHz
// (no file): about 20 s of music per iteration.
void BM_OfflineSong(benchmark::State& state) {
  int64_t samples = 0;
  for (auto _ : state) {
    Driver d;
    DriverConfig config;
    config.offline = true;
    DriverInit(d, config);
    bool malformed;
    for (const Frame& f : {Call(0, {}), Call(23, {1}), Call(6, {0}), Call(2, {0, 48}),
                           Call(9, {120, 0, 48}), Call(3, {1})}) {
      DriverCall(d, f, &malformed);
    }
    const Timbre busy = BusyTimbre();
    std::vector<int16_t> timbre(busy.begin(), busy.end());
    timbre.push_back(0);
    timbre.push_back(48);
    for (int v = 0; v < 9; ++v) {
      DriverCall(d, Call(12, {static_cast<int16_t>(v)}), &malformed);
      DriverCall(d, Call(16, timbre), &malformed);
    }
    for (int n = 0; n < 160; ++n) {
      for (int v = 0; v < 9; ++v) {
        DriverCall(d, Call(12, {static_cast<int16_t>(v)}), &malformed);
        const Frame note = Call(14, {static_cast<int16_t>(v * 2 - 9 + n % 7), 12, 48, 12, 48});
        while (DriverCall(d, note, &malformed) == 0) {
        }
      }
    }
    DriverCall(d, Call(4, {}), &malformed);
    samples += d.seq.rendered;
  }
  SetRealTime(state, samples);
}
BENCHMARK(BM_OfflineSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
