/*
 * Checks everything a file-writing mode depends on, before anything is written. The song is
 * measured through the Dos layer, the bank is opened and closed again, and the target is stat'ed
 * and compared with both inputs. Each check that fails prints one line through Fail and returns
 * false, so only the first fault found is reported.
 */
#include "songplay/output_checks.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/command_line.h"
#include "platform/host/same_file.h"
#include "song/instrument_bank.h"
#include "song/song_length.h"

namespace songplay {

int Fail(std::FILE* err, const std::string& message) {
  platform::command_line::PrintNamedLine(err, message);
  return 1;
}

std::string SongOpenFailure(int dos_error, const platform::DosFailure& failure) {
  // A folder is reported as a folder whatever DOS code came with it.
  if (failure.folder) return "is a directory";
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

bool CheckOutputInputs(const CommandLine& line, const std::string& target, platform::Dos& dos,
                       std::FILE* err, const BankChoice& bank_choice, double* seconds) {
  const std::string& song = line.songs[0];
  const song::SongMeasure measure = song::MeasureSong(dos, song);
  if (measure.dos_error != platform::dos_error::kOk) {
    Fail(err, "the song " + song + ": " + SongOpenFailure(measure.dos_error, dos.LastFailure()));
    return false;
  }
  if (!measure.readable) {
    Fail(err, song + " is not a ROL song, or it is damaged");
    return false;
  }
  *seconds = measure.seconds;
  song::InstrumentBank bank;
  const int opened = song::OpenBank(dos, bank_choice.path, bank);
  // The folder test reads LastFailure straight after OpenBank, before CloseBank or any other call
  // runs.
  const bool bank_folder = opened == song::kBankCannotOpen && dos.LastFailure().folder;
  if (opened == song::kBankOpen) song::CloseBank(bank);
  // A bank the user named gets a message naming it. A bank that was searched for is described by
  // DescribeBankFailure.
  if (opened == song::kBankCannotOpen && bank_choice.given) {
    Fail(err, "the instrument bank " + bank_choice.path +
                  (bank_folder ? " is a directory" : " cannot be opened (missing or unreadable)"));
    return false;
  }
  if (opened == song::kBankCannotOpen) {
    Fail(err, DescribeBankFailure(bank_choice));
    return false;
  }
  // Any other result means the file opened but did not read as a bank.
  if (opened != song::kBankOpen) {
    Fail(err, bank_choice.path + " is not an instrument bank");
    return false;
  }
  // A target that does not exist yet passes. Only an existing folder is refused here.
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Fail(err, target + " is a directory: " + OutputOption(line) +
                  " needs the name of the file to write");
    return false;
  }
  const std::string over = platform::host::OutputOverInput(target, {song, bank_choice.path});
  if (!over.empty()) {
    Fail(err, over);
    return false;
  }
  return true;
}

}  // namespace songplay
