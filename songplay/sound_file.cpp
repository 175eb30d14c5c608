/*
 * Writes mono 16-bit sound through libsndfile into a temporary file that takes its final name only
 * when finished. Open checks the rate against the format, the library's presence and the library's
 * own format check, then opens the library on the temporary file's descriptor. Write keeps the
 * first failure instead of reporting it, and Finish closes, reports that failure or commits.
 * Abandon closes and discards, and the destructor calls it.
 */
#include "songplay/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/dynload/sndfile.h"

namespace songplay {

namespace {

struct KnownFormat {
  const char* extension;
  SoundFormat format;
  int library_format;
};

// Both SoundFormatOf and Open scan this table: one maps an extension to a format, the other a
// format to the library's format code.
constexpr KnownFormat kFormats[] = {
    {".wav", SoundFormat::kWav, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {".flac", SoundFormat::kFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {".ogg", SoundFormat::kOgg, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".mp3", SoundFormat::kMp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

SNDFILE* Handle(void* file) {
  return static_cast<SNDFILE*>(file);
}

}  // namespace

std::optional<SoundFormat> SoundFormatOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A dot before the last '/' belongs to a directory, so "a.b/song" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const KnownFormat& f : kFormats) {
    if (extension == f.extension) return f.format;
  }
  return std::nullopt;
}

std::string KnownSoundExtensions() {
  return ".wav, .flac, .ogg and .mp3";
}

std::string RateRefusal(SoundFormat format, int rate) {
  constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  if (format != SoundFormat::kMp3 || std::ranges::find(kMp3Rates, rate) != std::end(kMp3Rates)) {
    return "";
  }
  std::string rates;
  for (const int r : kMp3Rates) {
    // The first rate takes no separator, the last " or " and the rest ", ", giving "8000, 11025,
    // ..., 44100 or 48000".
    rates += rates.empty() ? "" : r == kMp3Rates[std::size(kMp3Rates) - 1] ? " or " : ", ";
    rates += std::to_string(r);
  }
  return "MP3 holds sound at " + rates + " Hz, not at " + std::to_string(rate);
}

SoundFileWriter::~SoundFileWriter() {
  Abandon();
}

bool SoundFileWriter::Open(const std::string& path, SoundFormat format, int rate,
                           std::string* error) {
  // Drops any file still unfinished and the old failure, so one writer can be opened again.
  Abandon();
  path_ = path;
  failure_.clear();
  if (const std::string refusal = RateRefusal(format, rate); !refusal.empty()) {
    *error = "cannot write " + path + ": " + refusal;
    return false;
  }
  if (!platform::dynload::SndfileAvailable()) {
    *error = std::string("cannot write ") + path + ": " + platform::dynload::SndfileProblem();
    return false;
  }
  if (!output_.Begin(path, ".part", error)) return false;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  for (const KnownFormat& f : kFormats) {
    if (f.format == format) info.format = f.library_format;
  }
  if (sf_format_check(&info) == 0) {
    *error = "cannot write " + path + ": the sound file library takes no such file at " +
             std::to_string(rate) + " Hz";
    Abandon();
    return false;
  }
  file_ = sf_open_fd(output_.Descriptor(), SFM_WRITE, &info, 0);
  if (file_ == nullptr) {
    *error = "cannot write " + path + ": " + sf_strerror(nullptr);
    Abandon();
    return false;
  }
  return true;
}

void SoundFileWriter::Write(const int16_t* samples, int64_t count) {
  // After one failed write, later samples are dropped so that Finish reports the first error.
  if (file_ == nullptr || !failure_.empty() || count <= 0) return;
  if (sf_write_short(Handle(file_), samples, count) != count) {
    failure_ = sf_strerror(Handle(file_));
  }
}

bool SoundFileWriter::Finish(std::string* error) {
  // Without a successful Open this gives false and leaves error untouched.
  if (file_ == nullptr) return false;
  // The handle is closed before failures are checked, so it is released either way.
  const int closed = sf_close(Handle(file_));
  file_ = nullptr;
  if (!failure_.empty() || closed != 0) {
    *error = "cannot write " + path_ + ": " +
             (failure_.empty() ? std::string(sf_strerror(nullptr)) : failure_);
    Abandon();
    return false;
  }
  return output_.Commit(error);
}

void SoundFileWriter::Abandon() {
  if (file_ != nullptr) sf_close(Handle(file_));
  file_ = nullptr;
  output_.Discard();
}

}  // namespace songplay
