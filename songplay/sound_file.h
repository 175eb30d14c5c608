#pragma once
// Rendered songs in the compressed formats, written by the sound file library
// (loaded when the first such file is written). The file appears under its
// name only when it is complete: until then it is a temporary file beside it,
// created afresh, so no existing file or link is written through.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/replace_file.h"

namespace songplay {

enum class SoundFormat { kWav, kFlac, kOgg, kMp3 };

// The format a file name's extension asks for, in any letter case.
std::optional<SoundFormat> SoundFormatOf(const std::string& path);
// ".wav, .flac, .ogg and .mp3", for a usage message.
std::string KnownSoundExtensions();

// Why a file of `format` cannot hold sound at `rate` Hz; empty when it can.
// MP3 knows only the nine rates of MPEG-1, 2 and 2.5; its encoder is never
// handed another.
std::string RateRefusal(SoundFormat format, int rate);

// FLAC (16-bit, lossless), Ogg Vorbis or MP3, mono 16-bit samples in.
class SoundFileWriter {
 public:
  SoundFileWriter() = default;
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // False with a one-line reason: the library is missing, the place cannot
  // take a file, or the library refuses the format.
  bool Open(const std::string& path, SoundFormat format, int rate, std::string* error);
  void Write(const int16_t* samples, int64_t count);
  // Finishes the file, puts it on the disk and gives it its name.
  bool Finish(std::string* error);
  // Drops the unfinished file.
  void Abandon();

 private:
  std::string path_;
  platform::host::ReplacementFile output_;
  void* file_ = nullptr;  // the library's handle
  std::string failure_;   // the first write that failed
};

}  // namespace songplay
