// The in-process driver's rendering into a file, apart from its calls: the
// GStreamer element pulls samples and writes no file, so its module is built
// without this and without the offline renderer it needs.
#include "sounddrv/in_process.h"
#include "sounddrv/synth/driver.h"
#include "sounddrv/synth/offline_render.h"

namespace sounddrv {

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
  DriverPlayOut(driver_);
  return true;
}

void InProcessDriver::AbandonFile() {
  if (wav_) WavAbandon(*wav_);
}

}  // namespace sounddrv
