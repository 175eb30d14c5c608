#include "sounddrv/synth/driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/little_endian.h"
#include "platform/sound/protocol.h"

namespace sounddrv {

namespace {

namespace fn = platform::sound::fn;

// Offline: sends everything the resampler can make to the file.
void DrainToFile(Driver& d) {
  int64_t made;
  while ((made = ResamplerPull(d.resampler, d.output.data(),
                               static_cast<int64_t>(d.output.size()))) > 0) {
    if (d.config.wav != nullptr) {
      WavWrite(*d.config.wav, d.output.data(), made);
    } else if (d.config.sink) {
      d.config.sink(d.output.data(), made);
    }
  }
}

// Offline: renders native samples and sends them through the resampler to the file.
void RenderOffline(Driver& d, int64_t count) {
  while (count > 0) {
    const int64_t n = std::min(count, kRenderBlock);
    SeqRender(d.seq, d.native.data(), n);
    ResamplerPush(d.resampler, d.native.data(), n);
    DrainToFile(d);
    count -= n;
  }
}

void WriteNote(Driver& d, const std::string& text) {
  if (d.config.log == nullptr) return;
  std::fprintf(d.config.log, "%lld # %s\n", static_cast<long long>(d.seq.rendered), text.c_str());
  std::fflush(d.config.log);
}

// Offline: lets the clock run until done() holds or nothing more can happen.
template <typename Done>
void RenderUntil(Driver& d, Done done) {
  while (!done()) {
    if (d.config.wav != nullptr && d.config.wav->full) {
      // The file can take no more: what is still queued can never be heard.
      WriteNote(d, "output file full: queued events dropped");
      SeqFlush(d.seq);
      return;
    }
    const int64_t next = SeqSamplesToNextEvent(d.seq);
    if (next < 0) return;
    if (next == 0) {
      SeqRender(d.seq, d.native.data(), 0);  // sounds what is due now
      continue;
    }
    RenderOffline(d, std::min(next, kRenderBlock));
  }
}

// A queuing call: tries, and when there is no room answers 0 (refused). Live,
// a queue holds at most about a second of song time ahead of the clock, so
// that a player that stops feeding (a key) is heard to stop soon; a call that
// finds no room first waits a little for the device to make it. Offline, with
// the clock running, it first renders until the queue is half empty: the
// caller's next offer is taken, and a player that looks for a key between
// refusals (as songplay does) sees one now and then even though no device sets
// the pace. Offline has no time bound, so a file's samples do not depend on it.
template <typename Attempt, typename Count>
int16_t Queue(Driver& d, std::unique_lock<std::mutex>& lock, Beats when, Attempt attempt,
              Count count, int capacity) {
  auto soon_enough = [&] {
    return d.config.offline || SeqWithinSecondsAhead(d.seq, when, kLiveAheadSeconds);
  };
  if (soon_enough() && attempt()) return 1;
  if (d.config.offline && d.seq.running) {
    RenderUntil(d, [&] { return count() <= capacity / 2; });
    return 0;
  }
  // A caller that renders the samples itself waits for nothing: no other
  // thread moves the clock, and even an empty wait costs it a system call.
  if (d.config.refusal_wait_ms <= 0) return 0;
  d.progress.wait_for(lock, std::chrono::milliseconds(d.config.refusal_wait_ms),
                      [&] { return count() < capacity && soon_enough(); });
  return soon_enough() && attempt() ? 1 : 0;
}

int16_t PendingAnswer(Driver& d, std::unique_lock<std::mutex>& lock) {
  if (d.config.offline && d.seq.running) RenderUntil(d, [&] { return !SeqPending(d.seq); });
  if (SeqPending(d.seq) && d.config.refusal_wait_ms > 0) {
    // A client polling this in a loop sleeps here instead of spinning.
    d.progress.wait_for(lock, std::chrono::milliseconds(d.config.refusal_wait_ms),
                        [&] { return !SeqPending(d.seq); });
  }
  return SeqPending(d.seq) ? 1 : 0;
}

Beats TimeOrNull(int16_t num, int16_t den, bool* valid) {
  Beats b = 0;
  *valid = ToBeats(num, den, &b) && *valid;
  return b;
}

int16_t Carry(Driver& d, std::unique_lock<std::mutex>& lock, const Frame& f) {
  const int16_t* w = f.words.data();
  Sequencer& seq = d.seq;
  bool valid = true;
  switch (f.function) {
    case fn::kReset:
      SeqReset(seq);
      return 1;
    case fn::kStartTime: {
      const Beats t = TimeOrNull(w[0], w[1], &valid);
      if (valid) SeqSetStartTime(seq, t);
      return 1;
    }
    case fn::kPlay:
      SeqRun(seq, w[0] != 0);
      return 1;
    case fn::kBusy:
      return PendingAnswer(d, lock);
    case fn::kFlush:
      SeqFlush(seq);
      return 1;
    case fn::kPercussive:
      SeqSetPercussive(seq, w[0] != 0);
      return 1;
    case fn::kVolume: {
      const Beats t = TimeOrNull(w[2], w[3], &valid);
      if (!valid || w[1] <= 0) return 1;  // nonsense is taken and dropped
      return Queue(
          d, lock, t, [&] { return SeqSetVolume(seq, w[0], w[1], t); },
          [&] { return SeqVoiceQueueCount(seq); }, kVoiceQueueCapacity);
    }
    case fn::kTempo: {
      const Beats t = TimeOrNull(w[1], w[2], &valid);
      if (!valid) return 1;
      return Queue(
          d, lock, t, [&] { return SeqSetTempo(seq, w[0], t); },
          [&] { return SeqTempoQueueCount(seq); }, kTempoQueueCapacity);
    }
    case fn::kTranspose:
      SeqSetTranspose(seq, w[0]);
      return 1;
    case fn::kSelectVoice:
      SeqSelectVoice(seq, w[0]);
      return 1;
    case fn::kNote: {
      const Beats length = TimeOrNull(w[1], w[2], &valid);
      const Beats advance = TimeOrNull(w[3], w[4], &valid);
      if (!valid) return 1;
      return Queue(
          d, lock, SeqVoiceCursor(seq), [&] { return SeqPlayNote(seq, w[0], length, advance); },
          [&] { return SeqVoiceQueueCount(seq); }, kVoiceQueueCapacity);
    }
    case fn::kTimbre: {
      Timbre timbre;
      std::copy_n(w, kTimbreValues, timbre.begin());
      const Beats t = TimeOrNull(w[kTimbreValues], w[kTimbreValues + 1], &valid);
      if (!valid) return 1;
      return Queue(
          d, lock, t, [&] { return SeqSetTimbre(seq, timbre, t); },
          [&] { return SeqVoiceQueueCount(seq); }, kVoiceQueueCapacity);
    }
    case fn::kPitchBend: {
      const Beats t = TimeOrNull(w[3], w[4], &valid);
      if (!valid || w[2] == 0) return 1;
      const double bend = std::clamp(w[0] + static_cast<double>(w[1]) / w[2], -48.0, 48.0);
      return Queue(
          d, lock, t, [&] { return SeqSetBend(seq, bend, t); },
          [&] { return SeqVoiceQueueCount(seq); }, kVoiceQueueCapacity);
    }
    case fn::kTicksPerBeat:
      SeqSetTicksPerBeat(seq, w[0]);
      return 1;
    case fn::kWaveformSelect:
      SeqSetWaveEnable(seq, w[0] != 0);
      return 1;
    default:
      return 0;  // a function this driver does not have
  }
}

void WriteLogLine(Driver& d, const Frame& f, int16_t ax) {
  if (d.config.log == nullptr) return;
  std::string line = std::to_string(d.seq.rendered) + " fn " + std::to_string(f.function);
  for (uint16_t i = 0; i < f.count; ++i) line += " " + std::to_string(f.words[i]);
  line += " -> " + std::to_string(ax) + "\n";
  std::fputs(line.c_str(), d.config.log);
  std::fflush(d.config.log);
}

}  // namespace

void DriverInit(Driver& d, const DriverConfig& config) {
  d.config = config;
  SeqReset(d.seq);
  ResamplerInit(d.resampler, fm::kChipRate, config.output_rate);
  d.native.assign(kRenderBlock, 0);
  d.output.assign(kRenderBlock, 0);
}

int16_t DriverCall(Driver& d, const Frame& frame, bool* malformed) {
  *malformed = false;
  std::unique_lock<std::mutex> lock(d.mu);
  const int words = WordsForFunction(frame.function);
  if (words > frame.count) {
    *malformed = true;
    WriteNote(d, ("malformed: function " + std::to_string(frame.function) + " with " +
                  std::to_string(frame.count) + " words"));
    return 0;
  }
  const int16_t ax = Carry(d, lock, frame);
  WriteLogLine(d, frame, ax);
  return ax;
}

void DriverLog(Driver& d, const Frame& frame, int16_t ax) {
  std::lock_guard<std::mutex> lock(d.mu);
  WriteLogLine(d, frame, ax);
}

void DriverLogNote(Driver& d, const std::string& text) {
  std::lock_guard<std::mutex> lock(d.mu);
  WriteNote(d, text);
}

void DriverRenderLive(Driver& d, int16_t* out, int count) {
  {
    std::lock_guard<std::mutex> lock(d.mu);
    int64_t made = 0;
    while (made < count) {
      made += ResamplerPull(d.resampler, out + made, count - made);
      if (made == count) break;
      const int64_t need =
          std::clamp<int64_t>(ResamplerInputNeeded(d.resampler), 256, kRenderBlock);
      SeqRender(d.seq, d.native.data(), need);
      ResamplerPush(d.resampler, d.native.data(), need);
    }
  }
  d.progress.notify_all();
}

bool DriverSounding(Driver& d) {
  std::lock_guard<std::mutex> lock(d.mu);
  return (d.seq.running && SeqPending(d.seq)) || !fm::FmSilent(d.seq.voices.chip);
}

void DriverResumeOutput(Driver& d, int rate) {
  std::lock_guard<std::mutex> lock(d.mu);
  d.config.output_rate = rate;
  ResamplerInit(d.resampler, fm::kChipRate, rate);
}

void DriverPlayOut(Driver& d) {
  std::unique_lock<std::mutex> lock(d.mu);
  if (d.seq.running) RenderUntil(d, [&] { return !SeqPending(d.seq); });
  const int64_t tail_limit = static_cast<int64_t>(kMaxTailSeconds) * fm::kChipRate;
  for (int64_t tail = 0; tail < tail_limit && !fm::FmSilent(d.seq.voices.chip);
       tail += kRenderBlock) {
    RenderOffline(d, kRenderBlock);
  }
  // The filter holds back half its length: push silence to bring it out.
  std::fill(d.native.begin(), d.native.end(), 0);
  ResamplerPush(d.resampler, d.native.data(), kResamplerTaps);
  DrainToFile(d);
}

void IdentityBytes(uint8_t (&bytes)[platform::sound::kIdentityBytes]) {
  std::memset(bytes, 0, sizeof bytes);
  platform::WriteLe16(bytes, static_cast<uint16_t>(kDriverVersion));
  std::memcpy(bytes + 2, platform::sound::kSignature, platform::sound::kSignatureLength);
}

}  // namespace sounddrv
