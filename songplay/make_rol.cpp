#include "songplay/make_rol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/host/dos_posix.h"
#include "platform/host/replace_file.h"
#include "platform/host/same_file.h"
#include "song/instrument_bank.h"
#include "song/rol_writer.h"
#include "songplay/bank_search.h"
#include "songplay/midi_reader.h"
#include "songplay/midi_to_rol.h"
#include "songplay/output_checks.h"

namespace songplay {

namespace {

// Far beyond any song a ROL file can hold (a million notes and more); a
// larger file is refused unread.
constexpr off_t kMaxMidiBytes = 16 << 20;
// Past this a listener hears notes off the beat.
constexpr double kAudibleErrorMs = 20;

// A pipe or FIFO the user named (<(cat tune.mid)): waiting for its writer is
// what they asked for. It is read as it comes, to its end.
bool ReadMidiPipe(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  uint8_t chunk[65536];
  bool ok = true;
  while (bytes->size() <= static_cast<size_t>(kMaxMidiBytes)) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  close(fd);
  if (ok && bytes->size() > static_cast<size_t>(kMaxMidiBytes)) {
    *error = "is too large for a MIDI song (more than " + std::to_string(kMaxMidiBytes) + " bytes)";
    ok = false;
  }
  return ok;
}

// *path becomes the name it was found under: as given, or in another letter
// case (files copied from DOS disks are often upper case).
bool ReadMidiBytes(std::string* path, std::vector<uint8_t>* bytes, std::string* error) {
  struct stat named {};
  if (stat(path->c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
    return ReadMidiPipe(*path, bytes, error);
  }
  int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    const std::string resolved = platform::PosixDos::ResolveCase(*path);
    if (!resolved.empty() && resolved != *path) {
      fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) *path = resolved;
    }
    if (fd < 0) errno = ENOENT;
  }
  if (fd < 0) {
    *error = errno == ENOENT ? "not found" : std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok && S_ISDIR(st.st_mode)) {
    *error = "is a directory";
    ok = false;
  } else if (ok && !S_ISREG(st.st_mode)) {
    *error = "is not a regular file";
    ok = false;
  } else if (ok && st.st_size > kMaxMidiBytes) {
    *error = "is too large for a MIDI song (" + std::to_string(st.st_size) + " bytes)";
    ok = false;
  }
  if (ok) {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes->resize(got);
  }
  close(fd);
  return ok;
}

// The bank songplay would play OUT.rol with, from the current folder.
BankChoice BankForSong(platform::Dos& dos, const CommandLine& line) {
  return ChooseBank(dos, line.bank, line.make_rol);
}

// Empty when the output is none of the inputs; else the line that says so.
std::string OutputOverInputs(const std::string& output, const std::string& midi,
                             const std::string& bank) {
  return platform::OutputOverInput(output, {midi, bank});
}

}  // namespace

int MakeRolFromMidi(const CommandLine& line, platform::Dos& dos, std::FILE* err) {
  const std::string& input = line.songs[0];
  const std::string& output = line.make_rol;

  std::vector<uint8_t> bytes;
  std::string error;
  std::string found_as = input;
  if (!ReadMidiBytes(&found_as, &bytes, &error)) return Fail(err, input + ": " + error);
  MidiSong midi;
  if (!ReadMidiFile(bytes, &midi, &error)) return Fail(err, input + ": " + error);
  std::vector<uint8_t>().swap(bytes);  // all that is wanted of it is read

  const BankChoice choice = BankForSong(dos, line);
  song::InstrumentBank bank;
  const int opened = song::OpenBank(dos, choice.path, bank);
  if (opened != song::kBankOpen) {
    return Fail(err, opened == song::kBankNotABank ? choice.path + " is not an instrument bank"
                                                   : DescribeBankFailure(choice));
  }
  BankView view;
  view.names = song::BankNames(bank);
  view.holds = [&bank](std::string_view name) {
    uint16_t index = 0;
    return song::FindInstrument(name, bank, &index);
  };
  RolConversion conversion;
  const bool converted = ConvertMidiToRol(midi, view, &conversion, &error);
  const std::string bank_path = platform::PosixDos::ResolveCase(choice.path);
  song::CloseBank(bank);
  if (!converted) return Fail(err, input + ": " + error);

  struct stat st {};
  if (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Fail(err, output + " is a directory: --make-rol needs the name of the file to write");
  }
  const std::string over =
      OutputOverInputs(output, found_as, bank_path.empty() ? choice.path : bank_path);
  if (!over.empty()) return Fail(err, over);

  const std::vector<uint8_t> rol = song::WriteRol(conversion.song);
  const std::string_view file(reinterpret_cast<const char*>(rol.data()), rol.size());
  if (!platform::ReplaceFileWith(output, file, ".part", &error)) return Fail(err, error);

  for (const std::string& report : conversion.report) {
    platform::command_line::PrintNamedLine(err, input + ": " + report);
  }
  if (conversion.largest_error_ms > kAudibleErrorMs) {
    platform::command_line::PrintNamedLine(
        err, input + ": warning: the song is too long for a finer tick; notes may sound up to " +
                 std::to_string(static_cast<int>(conversion.largest_error_ms + 0.5)) +
                 " ms away from their times");
  }
  return 0;
}

}  // namespace songplay
