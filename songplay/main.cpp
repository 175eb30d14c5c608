// songplay: plays one ROL song through the resident FM sound driver.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_posix.h"
#include "songplay/command_line.h"
#include "songplay/render_wav.h"
#include "songplay/run.h"

int main(int argc, char** argv) {
  platform::PosixDos dos;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  songplay::CommandLine line;
  std::string error;
  if (!songplay::ParseCommandLine(args, &line, &error)) {
    std::fprintf(stderr, "songplay: %s\nTry 'songplay --help'.\n", error.c_str());
    return 2;
  }
  if (!line.wav.empty()) return songplay::RenderSongToWav(line, dos, stderr);
  songplay::RunOptions options;
  options.bank = line.bank;
  return songplay::RunSongplay(line.songs, stdin, stdout, stderr, dos, options);
}
