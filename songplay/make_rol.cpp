#include "songplay/make_rol.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/host/case_names.h"
#include "platform/host/dos_posix.h"
#include "platform/host/found_file.h"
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
constexpr size_t kMaxMidiBytes = 16 << 20;
// Past this a listener hears notes off the beat.
constexpr double kAudibleErrorMs = 20;

// *path becomes the name it was found under: as given, or in another letter
// case (files copied from DOS disks are often upper case). A pipe or FIFO the
// user named (<(cat tune.mid)) is read as it comes, to its end.
bool ReadMidiBytes(std::string* path, std::vector<uint8_t>* bytes, std::string* error) {
  struct stat named {};
  const bool piped =
      stat(path->c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode);
  platform::host::FoundFile read;
  if (piped) {
    read = platform::host::ReadNamedFile(*path, kMaxMidiBytes, bytes);
  } else {
    const std::string resolved = platform::host::ResolveCase(*path);
    if (!resolved.empty()) *path = resolved;
    read = platform::host::ReadFoundFile(*path, kMaxMidiBytes, bytes);
  }
  switch (read.fault) {
    case platform::host::FoundFileFault::kNone:
      return true;
    case platform::host::FoundFileFault::kMissing:
      *error = "not found";
      break;
    case platform::host::FoundFileFault::kFolder:
      *error = "is a directory";
      break;
    case platform::host::FoundFileFault::kNotRegular:
      *error = "is not a regular file";
      break;
    case platform::host::FoundFileFault::kTooLarge:
      *error = piped ? "is too large for a MIDI song (more than " + std::to_string(kMaxMidiBytes) +
                           " bytes)"
                     : "is too large for a MIDI song (" + std::to_string(read.size) + " bytes)";
      break;
    case platform::host::FoundFileFault::kUnreadable:
      *error = std::strerror(read.err);
      break;
  }
  return false;
}

// The bank songplay would play OUT.rol with, from the current folder.
BankChoice BankForSong(platform::Dos& dos, const CommandLine& line) {
  return ChooseBank(dos, line.bank, line.make_rol);
}

// Empty when the output is none of the inputs; else the line that says so.
std::string OutputOverInputs(const std::string& output, const std::string& midi,
                             const std::string& bank) {
  return platform::host::OutputOverInput(output, {midi, bank});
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
  const std::string bank_path = platform::host::PosixDos::ResolveCase(choice.path);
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
  if (!platform::host::ReplaceFileWith(output, file, ".part", &error)) return Fail(err, error);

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
