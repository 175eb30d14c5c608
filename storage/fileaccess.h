#pragma once
// Guarded file access: every low-level file call of the record files and the
// index runs under one guard that judges its DOS error number, hands it to the
// program's error policy (which may ask the user to retry or give up), or ends
// the operation quietly when the caller expects the error. The outcome stands
// in the module-wide IoStatus.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace storage {

enum class CallStatus {
  kGood,
  kNull,  // under way, or a retry asked for
  kAbort,
};

inline constexpr int kExpectedErrorSlots = 10;

struct IoStatus {
  CallStatus Status = CallStatus::kGood;
  bool IoOk = true;
  int16_t LastError = 0;
  int16_t PendingError = 0;  // result of the latest low-level call; CheckIo consumes it
  bool DialogsEnabled = true;
  std::array<int16_t, kExpectedErrorSlots> ExpectedErrors{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // What the latest failing low-level call met, in words, for the line the
  // halt leaves on standard error: the file layer's own account, or one the
  // record layer gave for a failure of its own (NoteFailure).
  platform::DosFailure Failure;
};

extern IoStatus io;

void ResetIoStatus();
void ClearExpectedErrors();
void ExpectError(int16_t error);
void CheckIo();
// What the guard does with an error no caller expects while dialogs are on:
// a program with a screen asks the user (the disk-error dialog), and the
// policy returns only when the call is to be tried again. Without one, such
// an error ends the call in kAbort as with dialogs off.
using DiskErrorPolicy = void (*)(int16_t error);
void SetDiskErrorPolicy(DiskErrorPolicy policy);
// A low-level call that fails for a reason of its own (not the file system's)
// says so here before it returns its error number.
void NoteFailure(std::string operation, std::string path, std::string reason);
// Around each low-level call of GuardedCall: forget the last account of a
// failure; after a failure, take the file layer's unless one was noted.
void BeginLowLevelCall();
void EndLowLevelCall();
// The start-up step of the file layer: page cache emptied, dialogs on, no
// expected errors.
void InitFileAccess();

// Runs a low-level call (returning a DOS error number) until it succeeds, the
// user gives up (the program ends) or the error is expected or dialogs are off
// (Status kAbort).
template <typename LowLevelCall>
void GuardedCall(LowLevelCall&& call) {
  ResetIoStatus();
  while (io.Status == CallStatus::kNull) {
    BeginLowLevelCall();
    io.PendingError = static_cast<int16_t>(call());
    EndLowLevelCall();
    CheckIo();
  }
}

}  // namespace storage
