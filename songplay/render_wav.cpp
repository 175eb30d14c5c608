/*
 * Renders a song to a file with the in-process driver. After the inputs are checked, RenderTarget
 * opens the output, the driver's after-call hook updates the progress line and reports any SIGINT
 * or SIGTERM, and the player feeds the song. A render that failed to load, lost the driver or
 * dropped a track has its output abandoned; only a whole render is finished.
 */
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
#include "sounddrv/in_process.h"

namespace songplay {

namespace {

// Set only by the signal handler and cleared when an InterruptWatch starts; sig_atomic_t keeps a
// write from a handler well defined.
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

  bool Begin(sounddrv::InProcessDriver& driver, int rate, std::string* error) {
    if (format_ == SoundFormat::kWav) return driver.BeginWavFile(path_, rate, error);
    // For the library formats a rate of 0 means the driver's default WAV rate; the WAV writer gets
    // the 0 as given.
    const int output_rate = rate != 0 ? rate : sounddrv::kDefaultWavRate;
    if (!file_.Open(path_, format_, output_rate, error)) return false;
    // The sink captures this, so the RenderTarget must outlive the driver's use of the sink.
    driver.BeginSink(output_rate, [this](const int16_t* samples, int64_t count) {
      file_.Write(samples, count);
    });
    return true;
  }
  void Abandon(sounddrv::InProcessDriver& driver) {
    if (format_ == SoundFormat::kWav) {
      driver.AbandonFile();
    } else {
      file_.Abandon();
    }
  }
  // Plays out what the driver holds and gives the file its name.
  bool Finish(sounddrv::InProcessDriver& driver, std::string* error) {
    if (!driver.FinishFile(error)) return false;
    // For WAV, the driver's FinishFile already completed the file; the other formats still need
    // the library to finish theirs.
    return format_ == SoundFormat::kWav || file_.Finish(error);
  }

 private:
  std::string path_;
  SoundFormat format_;
  SoundFileWriter file_;
};

}  // namespace

int RenderSongToFile(const CommandLine& line, platform::Dos& dos, std::FILE* err) {
  // --wav wins over --out, and an --out name whose format is not recognised is written as WAV.
  const std::string& target = !line.wav.empty() ? line.wav : line.out;
  const SoundFormat format =
      !line.wav.empty() ? SoundFormat::kWav : SoundFormatOf(line.out).value_or(SoundFormat::kWav);
  const BankChoice bank = ChooseBank(dos, line.bank, line.songs[0]);
  double seconds = 0;
  if (!CheckOutputInputs(line, target, dos, err, bank, &seconds)) return 1;

  sounddrv::InProcessDriver driver;
  RenderTarget output(target, format);
  std::string error;
  if (!output.Begin(driver, line.rate, &error)) return Fail(err, error);
  InterruptWatch interrupts;
  ProgressLine progress(err, seconds);
  // Runs after each driver call: the song time shown is chip samples rendered over the chip rate,
  // and the result tells whether the render may go on.
  driver.SetAfterCall([&] {
    progress.Update(static_cast<double>(driver.RenderedChipSamples()) / sounddrv::kChipRate);
    return g_interrupted == 0;
  });

  InitPlayer(dos, 2, driver);
  const int loaded = LoadSong(line.songs[0], bank.path);
  if (loaded == song::kSongReady) {
    while (FeedEvents() == 1 && !DriverLost()) {
    }
  }
  EndSong();
  const bool whole = loaded == song::kSongReady && !DriverLost() && !TrackGivenUp();
  if (!whole) {
    progress.Clear();
    output.Abandon(driver);
    if (g_interrupted != 0) return Fail(err, "interrupted; " + target + " was not written");
    if (loaded != song::kSongReady) {
      return Fail(err, "cannot load " + line.songs[0] + " (error " + std::to_string(loaded) + ")");
    }
    return Fail(err, line.songs[0] +
                         " is not a ROL song, or it is damaged: it could not be read "
                         "to its end; " +
                         target + " was not written");
  }
  // The progress line stays until Finish has played out the held samples.
  const bool finished = output.Finish(driver, &error);
  progress.Clear();
  if (!finished) return Fail(err, error);
  return 0;
}

}  // namespace songplay
