#include "songplay/render_wav.h"

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>

#include "song/song_file.h"
#include "song/song_length.h"
#include "songplay/bank_search.h"
#include "songplay/output_checks.h"
#include "songplay/player.h"
#include "songplay/progress_line.h"
#include "songplay/sound_file.h"
#include "sounddrv/fm/chip.h"
#include "sounddrv/in_process_transport.h"
#include "sounddrv/offline_render.h"

namespace songplay {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
}

// While a render runs, Ctrl-C or a stop ends it cleanly: no half file stays.
class InterruptWatch {
 public:
  InterruptWatch() {
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~InterruptWatch() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// Where the rendered samples go: the driver's own WAV writer, or the sound
// file library for the other formats.
class RenderTarget {
 public:
  RenderTarget(const std::string& path, SoundFormat format) : path_(path), format_(format) {}

  bool Begin(sounddrv::Driver& driver, int rate, std::string* error) {
    if (format_ == SoundFormat::kWav) {
      return sounddrv::BeginOfflineRender(driver, wav_, path_, rate, nullptr, error);
    }
    const int output_rate = rate != 0 ? rate : sounddrv::kDefaultWavRate;
    if (!file_.Open(path_, format_, output_rate, error)) return false;
    sounddrv::DriverConfig config;
    config.offline = true;
    config.output_rate = output_rate;
    config.sink = [this](const int16_t* samples, int64_t count) { file_.Write(samples, count); };
    sounddrv::DriverInit(driver, config);
    return true;
  }
  void Abandon() {
    if (format_ == SoundFormat::kWav) {
      sounddrv::WavAbandon(wav_);
    } else {
      file_.Abandon();
    }
  }
  // Plays out what the driver holds and gives the file its name.
  bool Finish(sounddrv::Driver& driver, std::string* error) {
    // No part file is left behind: the song renders again in moments.
    if (format_ == SoundFormat::kWav) {
      return sounddrv::FinishOfflineRender(driver, wav_, true, sounddrv::UnfinishedWav::kDiscard,
                                           error);
    }
    sounddrv::DriverPlayOut(driver);
    return file_.Finish(error);
  }

 private:
  std::string path_;
  SoundFormat format_;
  sounddrv::WavWriter wav_;
  SoundFileWriter file_;
};

}  // namespace

int RenderSongToFile(const CommandLine& line, platform::Dos& dos, std::FILE* err) {
  const std::string& target = !line.wav.empty() ? line.wav : line.out;
  const SoundFormat format =
      !line.wav.empty() ? SoundFormat::kWav : SoundFormatOf(line.out).value_or(SoundFormat::kWav);
  const BankChoice bank = ChooseBank(dos, line.bank, line.songs[0]);
  double seconds = 0;
  if (!CheckOutputInputs(line, target, dos, err, bank, &seconds)) return 1;

  static sounddrv::Driver driver;
  RenderTarget output(target, format);
  std::string error;
  if (!output.Begin(driver, line.rate, &error)) return Fail(err, error);
  InterruptWatch interrupts;
  ProgressLine progress(err, seconds);
  sounddrv::InProcessTransport transport(driver, [&] {
    progress.Update(static_cast<double>(driver.seq.rendered) / sounddrv::fm::kChipRate);
    return g_interrupted == 0;
  });

  InitPlayer(dos, 2, transport);
  const int loaded = LoadSong(line.songs[0], bank.path);
  if (loaded == song::kSongReady) {
    while (FeedEvents() == 1 && !DriverLost()) {
    }
  }
  EndSong();
  const bool whole = loaded == song::kSongReady && !DriverLost() && !TrackGivenUp();
  if (!whole) {
    progress.Clear();
    output.Abandon();
    if (g_interrupted != 0) return Fail(err, "interrupted; " + target + " was not written");
    if (loaded != song::kSongReady) {
      return Fail(err, "cannot load " + line.songs[0] + " (error " + std::to_string(loaded) + ")");
    }
    return Fail(err, line.songs[0] +
                         " is not a ROL song, or it is damaged: it could not be read "
                         "to its end; " +
                         target + " was not written");
  }
  const bool finished = output.Finish(driver, &error);
  progress.Clear();
  if (!finished) return Fail(err, error);
  return 0;
}

}  // namespace songplay
