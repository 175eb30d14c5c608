#pragma once
// What every mode that writes a file checks before it makes one: the song
// opens and reads as a ROL song, the bank opens as a bank, and the target is
// not a folder, nor the song or the bank under any name.

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "songplay/bank_search.h"
#include "songplay/command_line.h"

namespace songplay {

// "NAME: message" on `err`, NAME as the program was started; gives 1, the
// exit status of a failed output.
int Fail(std::FILE* err, const std::string& message);

// Why a song could not be opened, from the DOS error: "not found", ...
std::string SongOpenFailure(int dos_error, const platform::DosFailure& failure);

// False after one line on `err` saying what is wrong. `seconds` gets the
// song's length (0 when the song gives none).
bool CheckOutputInputs(const CommandLine& line, const std::string& target, platform::Dos& dos,
                       std::FILE* err, const BankChoice& bank_choice, double* seconds);

}  // namespace songplay
