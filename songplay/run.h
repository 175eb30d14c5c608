#pragma once
// The songplay program: driver check, song name, loading, feeding until the
// song is handed over or a key is pressed, and the end.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "songplay/player.h"

namespace songplay {

struct RunOptions {
  // How long to rest between offers to a driver that refuses, in ms; a key
  // pressed meanwhile ends the rest at once.
  int retry_pause_ms = 5;
  // The instrument bank the song's instruments come from; empty: standard.bnk,
  // looked for in the current folder, beside the song and in the package.
  std::string bank;
  // The name the program was started as, which its messages begin with.
  std::string name = "songplay";
};

// `args` are the command-line arguments after the program name. Console lines
// go to `out`, the prompted name is read from `in`, whose descriptor is also
// watched for a key. Notes about failures the console lines do not cover go to
// `err`. Returns the exit status: 0 when the song was played (or stopped by a
// key), 1 when nothing was played or the driver was lost on the way.
int RunSongplay(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err,
                platform::Dos& dos, const RunOptions& options = {});

}  // namespace songplay
