/*
 * Prepares a driver to render without a device, into a WAV file through WavWriter or into a sample
 * callback, and ends that render. BeginOfflineRender opens the file before DriverInit, so a failed
 * open returns before the driver is initialised. FinishOfflineRender optionally plays out what the
 * driver holds, then closes the file, noting a close failure in the driver's log.
 */
#include "sounddrv/offline_render.h"

#include "sounddrv/in_process.h"

namespace sounddrv {

bool BeginOfflineRender(Driver& d, WavWriter& wav, const std::string& path, int rate, FILE* log,
                        std::string* error) {
  DriverConfig config;
  config.offline = true;
  config.log = log;
  config.output_rate = rate != 0 ? rate : kDefaultWavRate;
  if (!WavOpen(wav, path, config.output_rate, error)) return false;
  config.wav = &wav;
  DriverInit(d, config);
  return true;
}

bool FinishOfflineRender(Driver& d, WavWriter& wav, bool play_out, UnfinishedWav unfinished,
                         std::string* error) {
  if (play_out) DriverPlayOut(d);
  if (!WavClose(wav, unfinished, error)) {
    DriverLogNote(d, *error);
    return false;
  }
  return true;
}

bool InProcessDriver::BeginWavFile(const std::string& path, int rate, std::string* error) {
  wav_ = std::make_unique<WavWriter>();
  return BeginOfflineRender(driver_, *wav_, path, rate, nullptr, error);
}

void InProcessDriver::BeginSink(int rate, std::function<void(const int16_t*, int64_t)> sink) {
  DriverConfig config;
  config.offline = true;
  config.output_rate = rate != 0 ? rate : kDefaultWavRate;
  config.sink = std::move(sink);
  DriverInit(driver_, config);
}

bool InProcessDriver::FinishFile(std::string* error) {
  // No part file is left behind: the song renders again in moments.
  if (wav_) return FinishOfflineRender(driver_, *wav_, true, UnfinishedWav::kDiscard, error);
  // With no file, the render went to the sink, so only the play-out remains and success follows.
  DriverPlayOut(driver_);
  return true;
}

void InProcessDriver::AbandonFile() {
  if (wav_) WavAbandon(*wav_);
}

}  // namespace sounddrv
