#include "sounddrv/in_process.h"

#include <algorithm>
#include <mutex>

#include "sounddrv/synth/driver.h"
#include "sounddrv/synth/frame.h"

namespace sounddrv {

namespace ps = platform::sound;

InProcessDriver::InProcessDriver() : owned_(std::make_unique<Driver>()), driver_(*owned_) {}
InProcessDriver::InProcessDriver(Driver& driver) : driver_(driver) {}
InProcessDriver::~InProcessDriver() = default;

ps::IdentityReply InProcessDriver::FetchIdentity(uint8_t (&bytes)[ps::kIdentityBytes]) {
  IdentityBytes(bytes);
  return ps::IdentityReply::kAnswered;
}

std::optional<int16_t> InProcessDriver::Call(uint16_t function,
                                             std::span<const ps::DriverArg> args) {
  uint16_t words[ps::kMaxWords];
  const int count = ps::FlattenDriverArgs(args, words);
  if (count < 0) return std::nullopt;
  Frame frame;
  frame.function = function;
  frame.count = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) frame.words[i] = static_cast<int16_t>(words[i]);
  bool malformed = false;
  const int16_t ax = DriverCall(driver_, frame, &malformed);
  // The server hangs up on a malformed call; so does this.
  if (malformed) return std::nullopt;
  if (after_call_ && !after_call_()) return std::nullopt;
  return ax;
}

int64_t InProcessDriver::RenderedChipSamples() const {
  return driver_.seq.rendered;
}

void InProcessDriver::BeginPulled() {
  DriverConfig config;
  config.offline = false;  // refusals answer at once; the host renders
  config.refusal_wait_ms = 0;
  DriverInit(driver_, config);
  native_.assign(kRenderBlock, 0);
  resampled_.assign(kRenderBlock, 0);
}

void InProcessDriver::RenderChip(int64_t count, bool resample, std::vector<int16_t>* out) {
  std::lock_guard<std::mutex> lock(driver_.mu);
  driver_.seq.voices.chip.envelopes_only = !resample;
  while (count > 0) {
    const int64_t n = std::min(count, kRenderBlock);
    SeqRender(driver_.seq, native_.data(), n);
    count -= n;
    if (!resample) continue;
    ResamplerPush(driver_.resampler, native_.data(), n);
    int64_t made;
    while ((made = ResamplerPull(driver_.resampler, resampled_.data(),
                                 static_cast<int64_t>(resampled_.size()))) > 0) {
      out->insert(out->end(), resampled_.begin(), resampled_.begin() + made);
    }
  }
}

bool InProcessDriver::RenderUntilIdle(int64_t max, bool resample, std::vector<int16_t>* out) {
  Sequencer& seq = driver_.seq;
  int64_t rendered = 0;
  while (true) {
    int64_t next = 0;
    {
      std::lock_guard<std::mutex> lock(driver_.mu);
      if (!seq.running || !SeqPending(seq)) return true;
      next = SeqSamplesToNextEvent(seq);
      if (next < 0) return true;
      if (next == 0) {
        SeqRender(seq, native_.data(), 0);
        continue;
      }
    }
    if (rendered >= max) return false;
    const int64_t n = std::min(next, kRenderBlock);
    RenderChip(n, resample, out);
    rendered += n;
  }
}

bool InProcessDriver::RenderForRefusal(bool tempo, int64_t budget, bool resample,
                                       std::vector<int16_t>* out) {
  Sequencer& seq = driver_.seq;
  const int half = (tempo ? kTempoQueueCapacity : kVoiceQueueCapacity) / 2;
  auto count = [&] {
    std::lock_guard<std::mutex> lock(driver_.mu);
    return tempo ? SeqTempoQueueCount(seq) : SeqVoiceQueueCount(seq);
  };
  const bool full = count() > half;
  bool moved = false;
  while ((full ? count() > half : !moved) && budget > 0) {
    int64_t next = 0;
    {
      std::lock_guard<std::mutex> lock(driver_.mu);
      next = SeqSamplesToNextEvent(seq);
      if (next < 0) {
        if (full || !seq.running) break;
        next = kRenderBlock;
      }
      if (next == 0) {
        SeqRender(seq, native_.data(), 0);
        moved = true;
        continue;
      }
    }
    const int64_t n = std::min({next, kRenderBlock, budget});
    RenderChip(n, resample, out);
    budget -= n;
    moved = true;
  }
  return moved;
}

void InProcessDriver::StandAt(const StandingPoint& point) {
  std::lock_guard<std::mutex> lock(driver_.mu);
  Sequencer& seq = driver_.seq;
  seq.tempo_head = 0;
  seq.tempo_count = 0;
  seq.bpm = point.bpm;
  seq.segment_beat = point.segment_beat;
  seq.segment_sample = point.segment_sample;
  seq.clock_samples = point.chip_sample;
  seq.rendered = point.chip_sample;
  fm::FmAdvanceCounters(seq.voices.chip, static_cast<uint64_t>(point.chip_sample));
  for (int v = 0; v < kVoiceCount; ++v) {
    const StandingVoice& c = point.voices[v];
    SeqSelectVoice(seq, v);
    if (c.has_timbre) SeqSetTimbre(seq, c.timbre, c.timbre_time);
    if (c.has_volume) SeqSetVolume(seq, c.volume_num, c.volume_den, c.volume_time);
    if (c.has_bend) SeqSetBend(seq, c.bend, c.bend_time);
    // A note that began before the point sounds from there for what is left of it.
    if (c.has_note && c.note_end > point.at) {
      seq.queues[v].cursor = point.at;
      SeqPlayNote(seq, c.pitch, c.note_end - point.at, 0);
    }
    seq.queues[v].cursor = point.cursors[v];
    seq.horizon = std::max(seq.horizon, point.cursors[v]);
  }
  seq.horizon = std::max(seq.horizon, point.at);
  SeqSelectVoice(seq, point.current_voice);
  SeqRun(seq, true);
}

int64_t InProcessDriver::RingOut() {
  std::lock_guard<std::mutex> lock(driver_.mu);
  Sequencer& seq = driver_.seq;
  const int64_t tail_limit = int64_t{kMaxTailSeconds} * kChipRate;
  seq.voices.chip.envelopes_only = true;
  int64_t chip = 0;
  for (int64_t tail = 0; tail < tail_limit && !fm::FmSilent(seq.voices.chip);
       tail += kRenderBlock) {
    SeqRender(seq, native_.data(), kRenderBlock);
    chip += kRenderBlock;
  }
  return chip;
}

}  // namespace sounddrv
