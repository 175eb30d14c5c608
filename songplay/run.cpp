#include "songplay/run.h"

#include <cctype>

#include "platform/sound/driver.h"
#include "songplay/key_check.h"
#include "songplay/player.h"
#include "songplay/song_file.h"

namespace songplay {

namespace {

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

void Feed(std::FILE* in, const RunOptions& options) {
  BeginKeyCheck(fileno(in));
  while (FeedEvents() == 1 && !platform::sound::SoundDriverLost() &&
         !KeyWaiting(options.retry_pause_ms)) {
  }
  EndKeyCheck();
}

}  // namespace

int RunSongplay(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
                platform::Dos& dos, const RunOptions& options) {
  const platform::sound::DriverVersion version = platform::sound::DetectSoundDriver();
  if (version == 0) {
    std::fputs("Sound driver not installed, aborting application", out);
    std::fflush(out);
    return 0;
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
  const int result = LoadSong(song_name, options.bank);
  if (result != kSongReady) {
    std::fprintf(out, "Error = %d\n", result);
  } else {
    std::fflush(out);
    Feed(in, options);
  }
  EndSong();
  std::fflush(out);
  if (platform::sound::SoundDriverLost()) {
    std::fputs("songplay: the sound driver stopped answering; the song was not sent whole\n", err);
  }
  if (TrackGivenUp()) {
    std::fputs("songplay: the song file could not be read to its end; part of it was not sent\n",
               err);
  }
  return 0;
}

}  // namespace songplay
