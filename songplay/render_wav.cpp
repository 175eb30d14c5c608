#include "songplay/render_wav.h"

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/sound/driver.h"
#include "songplay/instrument_bank.h"
#include "songplay/player.h"
#include "songplay/progress_line.h"
#include "songplay/song_file.h"
#include "songplay/song_length.h"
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

int Fail(std::FILE* err, const std::string& message) {
  std::fprintf(err, "songplay: %s\n", message.c_str());
  return 1;
}

std::string OpenFailure(int dos_error) {
  switch (dos_error) {
    case platform::dos_error::kFileNotFound:
    case platform::dos_error::kPathNotFound:
      return "not found";
    case platform::dos_error::kAccessDenied:
      return "permission denied";
    default:
      return "cannot be opened (DOS error " + std::to_string(dos_error) + ")";
  }
}

// The song and the bank, checked by the readers the player uses, before any
// file is made.
bool CheckInputs(const CommandLine& line, platform::Dos& dos, std::FILE* err, double* seconds) {
  const std::string& song = line.songs[0];
  const SongMeasure measure = MeasureSong(dos, song);
  if (measure.dos_error != platform::dos_error::kOk) {
    Fail(err, "the song " + song + ": " + OpenFailure(measure.dos_error));
    return false;
  }
  if (!measure.readable) {
    Fail(err, song + " is not a ROL song, or it is damaged");
    return false;
  }
  *seconds = measure.seconds;
  InitInstrumentBank(dos);
  InstrumentBank bank;
  const int opened = OpenBank(line.bank, bank);
  if (opened == kBankOpen) CloseBank(bank);
  if (opened == kBankCannotOpen) {
    Fail(err, "the instrument bank " + line.bank + " cannot be opened (missing or unreadable)");
    return false;
  }
  if (opened != kBankOpen) {
    Fail(err, line.bank + " is not an instrument bank");
    return false;
  }
  struct stat st {};
  if (stat(line.wav.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Fail(err, line.wav + " is a directory: --wav needs the name of the file to write");
    return false;
  }
  return true;
}

}  // namespace

int RenderSongToWav(const CommandLine& line, platform::Dos& dos, std::FILE* err) {
  double seconds = 0;
  if (!CheckInputs(line, dos, err, &seconds)) return 1;

  static sounddrv::Driver driver;
  sounddrv::WavWriter wav;
  std::string error;
  if (!sounddrv::BeginOfflineRender(driver, wav, line.wav, line.rate, nullptr, &error)) {
    return Fail(err, error);
  }
  InterruptWatch interrupts;
  ProgressLine progress(err, seconds);
  sounddrv::InProcessTransport transport(driver, [&] {
    progress.Update(static_cast<double>(driver.seq.rendered) / sounddrv::fm::kChipRate);
    return g_interrupted == 0;
  });
  platform::sound::InstallDriverTransport(&transport);

  InitPlayer(dos);
  const int loaded = LoadSong(line.songs[0], line.bank);
  if (loaded == kSongReady) {
    while (FeedEvents() == 1 && !platform::sound::SoundDriverLost()) {
    }
  }
  EndSong();
  platform::sound::InstallDriverTransport(nullptr);
  const bool whole = loaded == kSongReady && !platform::sound::SoundDriverLost() && !TrackGivenUp();
  if (!whole) {
    progress.Clear();
    sounddrv::WavAbandon(wav);
    if (g_interrupted != 0) return Fail(err, "interrupted; " + line.wav + " was not written");
    if (loaded != kSongReady) {
      return Fail(err, "cannot load " + line.songs[0] + " (error " + std::to_string(loaded) + ")");
    }
    return Fail(err, line.songs[0] +
                         " is not a ROL song, or it is damaged: it could not be read "
                         "to its end; " +
                         line.wav + " was not written");
  }
  // No part file is left behind: the song renders again in moments.
  const bool finished =
      sounddrv::FinishOfflineRender(driver, wav, true, sounddrv::UnfinishedWav::kDiscard, &error);
  progress.Clear();
  if (!finished) return Fail(err, error);
  return 0;
}

}  // namespace songplay
