#pragma once
// The driver's calls and its sound output. Live, the audio device pulls samples
// on its own thread, the queues hold about a second ahead of the clock, and a
// refused call waits a few milliseconds for room before it answers 0. Offline, time moves only when
// it must: a call that finds its queue full while the clock runs renders ahead until the queue is
// half empty (and is refused, so the next offer is taken), function 4 renders until everything sent
// has been played, and the end plays out what is left; so the same calls always give the same file,
// as fast as the machine can.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sounddrv/synth/frame.h"
#include "sounddrv/synth/resampler.h"
#include "sounddrv/synth/sequencer.h"
#include "sounddrv/synth/wav_writer.h"

namespace sounddrv {

constexpr int kDriverVersion = 0x0100;
// Live, how far ahead of the clock (in seconds of song time) the queues hold
// events: the longest a note may start after the player stops feeding.
constexpr double kLiveAheadSeconds = 1.0;

struct DriverConfig {
  bool offline = false;
  int output_rate = 44100;
  int refusal_wait_ms = 5;
  WavWriter* wav = nullptr;  // offline: where the samples go
  // Offline without `wav`: takes the samples instead, for another file format.
  std::function<void(const int16_t*, int64_t)> sink;
  FILE* log = nullptr;  // the call log, when asked for
};

struct Driver {
  std::mutex mu;
  std::condition_variable progress;  // live: signalled after each device buffer
  DriverConfig config;
  Sequencer seq;
  Resampler resampler;
  std::vector<int16_t> native;
  std::vector<int16_t> output;
};

void DriverInit(Driver& d, const DriverConfig& config);

// Carries out one call and gives its AX. kIdentify and kStop belong to the
// server. *malformed is set, and nothing done, when the frame has fewer words
// than its function takes.
int16_t DriverCall(Driver& d, const Frame& frame, bool* malformed);
// Records in the call log a call that the server answered itself.
void DriverLog(Driver& d, const Frame& frame, int16_t ax);
void DriverLogNote(Driver& d, const std::string& text);
// Live: fills one device buffer.
void DriverRenderLive(Driver& d, int16_t* out, int count);
// Live: whether anything is still to be heard: a voice that rings, or sent
// events that the running clock has yet to reach.
bool DriverSounding(Driver& d);
// Live: a device opened again at `rate` after a rest starts from silence; the
// song state (timbres, queues, clock) is kept.
void DriverResumeOutput(Driver& d, int rate);
// Offline: plays out everything sent, then lets the last notes ring until the
// chip is silent (at most kMaxTailSeconds), and flushes the resampler.
void DriverPlayOut(Driver& d);

}  // namespace sounddrv
