#include "songplay/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/command_line.h"
#include "platform/sound/driver.h"
#include "song/song_file.h"
#include "song/song_length.h"
#include "songplay/bank_search.h"
#include "songplay/key_check.h"
#include "songplay/now_playing.h"
#include "songplay/player.h"

namespace songplay {

namespace {

// The driver is named as this program is: fb-sounddrv beside fb-songplay.
std::string StartDriverHint(const std::string& name) {
  return "start the driver with 'systemctl --user start fb-sounddrv.socket', or run " +
         platform::command_line::SiblingName(name, "songplay", "sounddrv") + " by hand";
}

// One whitespace-delimited word, of any length; empty at the end of input.
std::string ReadWord(std::FILE* in) {
  int c;
  do {
    c = std::fgetc(in);
  } while (c != EOF && std::isspace(c));
  std::string word;
  while (c != EOF && !std::isspace(c)) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(in);
  }
  // The character that ended the word is left for later reads, as "%s" does.
  if (c != EOF) std::ungetc(c, in);
  return word;
}

// Whether the two streams show on one terminal, so that what one leaves
// unfinished on a line the other would continue.
bool SameTerminal(std::FILE* a, std::FILE* b) {
  struct stat sa {};
  struct stat sb {};
  return isatty(fileno(a)) != 0 && isatty(fileno(b)) != 0 && fstat(fileno(a), &sa) == 0 &&
         fstat(fileno(b), &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// What an error number of LoadSong means for the files involved.
std::string ExplainLoadError(int result, const std::string& song_name, const BankChoice& bank,
                             const platform::DosFailure& failure) {
  switch (result) {
    case song::kSongOpenError:
      if (song_name.empty()) return "no song file name was given";
      if (failure.folder) return song_name + ": is a directory, not a song file";
      return song_name + ": the song file was not found or cannot be opened";
    case song::kSongReadError:
      return song_name + ": not a ROL song (too short, or its tracks cannot be read)";
    case song::kBankError:
      return DescribeBankFailure(bank);
    default:
      return "the song could not be loaded";
  }
}

// A line on standard error, after the program's name.
void Say(std::FILE* err, const RunOptions& options, const std::string& line) {
  platform::command_line::PrintNamedLine(err, options.name, line);
}

// Feeds the song until it is handed over whole, the driver is lost or a key
// is pressed. On a terminal the line then runs on, with no driver call, to the
// song's computed end, so that it covers the whole song; a key ends that too.
void Feed(std::FILE* in, const RunOptions& options, NowPlaying& line) {
  BeginKeyCheck(fileno(in));
  bool key = false;
  for (;;) {
    const int more = FeedEvents();
    if (PlayStarted()) line.Started();
    line.Update();
    if (more != 1 || platform::sound::SoundDriverLost()) break;
    if (KeyWaiting(options.retry_pause_ms)) {
      key = true;
      break;
    }
  }
  if (!key && !platform::sound::SoundDriverLost()) {
    for (double left = line.SecondsLeft(); left > 0; left = line.SecondsLeft()) {
      line.Update();
      if (KeyWaiting(static_cast<int>(std::min(left * 1000 + 1, 100.0)))) break;
    }
  }
  EndKeyCheck();
  line.Clear();
}

}  // namespace

int RunSongplay(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
                platform::Dos& dos, const RunOptions& options) {
  const platform::sound::DriverVersion version = platform::sound::DetectSoundDriver();
  if (version == 0 && platform::sound::SoundDriverBusy()) {
    Say(err, options,
        "the sound driver is busy: it has all the connections it takes; "
        "try again in a few seconds");
    return 1;
  }
  if (version == 0) {
    std::fputs("Sound driver not installed, aborting application", out);
    std::fflush(out);
    // The message has no line end of its own: on a shared terminal the hint
    // would carry on its line.
    if (SameTerminal(out, err)) std::fputc('\n', err);
    Say(err, options, StartDriverHint(options.name));
    return 1;
  }
  InitPlayer(dos);
  std::string song_name;
  if (!args.empty()) {
    song_name = args[0];
  } else {
    std::fprintf(out, "Using sound driver version %x.%x\n", version >> 8, version & 0xFF);
    std::fputs("\nFile name: ", out);
    std::fflush(out);
    song_name = ReadWord(in);
  }
  const BankChoice bank = ChooseBank(dos, options.bank, song_name);
  double length = 0;
  if (isatty(fileno(err)) != 0) {
    // Only the line on a terminal shows the length.
    length = song::MeasureSong(dos, song_name).seconds;
  }
  NowPlaying line(err, song_name, length);
  platform::sound::SetDriverWaitNotice([&line](bool waiting) { line.Waiting(waiting); });
  const int result = LoadSong(song_name, bank.path);
  if (result != song::kSongReady) {
    std::fprintf(out, "Error = %d\n", result);
    std::fflush(out);
    Say(err, options, ExplainLoadError(result, song_name, bank, dos.LastFailure()));
  } else {
    std::fflush(out);
    Feed(in, options, line);
  }
  platform::sound::SetDriverWaitNotice({});
  line.Clear();
  EndSong();
  std::fflush(out);
  const bool lost = platform::sound::SoundDriverLost();
  if (lost) {
    Say(err, options, "the sound driver stopped answering; the song was not sent whole");
  }
  if (TrackGivenUp()) {
    Say(err, options, "the song file could not be read to its end; part of it was not sent");
  }
  return result == song::kSongReady && !lost ? 0 : 1;
}

}  // namespace songplay
