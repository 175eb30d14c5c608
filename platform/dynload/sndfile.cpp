// The sound file library's functions as songplay --out uses them, each passed
// on to the library once it is loaded. Callers ask SndfileAvailable first.

#include "platform/dynload/sndfile.h"

#include <sndfile.h>

#include "platform/dynload/loaded_library.h"

namespace platform::dynload {

namespace {

constinit LoadedLibrary libsndfile("libsndfile.so.1");

}  // namespace

bool SndfileAvailable() {
  return libsndfile.Available();
}

const char* SndfileProblem() {
  return libsndfile.Problem();
}

}  // namespace platform::dynload

using platform::dynload::libsndfile;

FB_FORWARD(libsndfile, SNDFILE*, sf_open_fd, (int fd, int mode, SF_INFO* sfinfo, int close_desc),
           (fd, mode, sfinfo, close_desc))
FB_FORWARD(libsndfile, int, sf_format_check, (const SF_INFO* info), (info))
FB_FORWARD(libsndfile, int, sf_command, (SNDFILE * sndfile, int command, void* data, int datasize),
           (sndfile, command, data, datasize))
FB_FORWARD(libsndfile, sf_count_t, sf_write_short,
           (SNDFILE * sndfile, const short* ptr, sf_count_t items), (sndfile, ptr, items))
FB_FORWARD(libsndfile, int, sf_close, (SNDFILE * sndfile), (sndfile))
FB_FORWARD(libsndfile, const char*, sf_strerror, (SNDFILE * sndfile), (sndfile))
