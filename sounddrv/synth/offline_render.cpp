/*
 * Starts and ends an offline render: the driver is set up to write into the WavWriter only once
 * the file has opened, and the end may play the driver out before closing the file.
 */
#include "sounddrv/synth/offline_render.h"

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

}  // namespace sounddrv
