#include "storage/fileaccess.h"

#include <algorithm>

#include "platform/machine.h"
#include "storage/pagecache.h"

namespace storage {

IoStatus io;

namespace {

DiskErrorPolicy g_policy = nullptr;

}  // namespace

void ResetIoStatus() {
  io.Status = CallStatus::kNull;
  io.IoOk = true;
  io.LastError = 0;
}

void ClearExpectedErrors() {
  io.ExpectedErrors.fill(-1);
}

void ExpectError(int16_t error) {
  auto free_slot = std::find(io.ExpectedErrors.begin(), io.ExpectedErrors.end(), -1);
  if (free_slot != io.ExpectedErrors.end()) *free_slot = error;
}

void CheckIo() {
  if (io.PendingError == 0) {
    io.Status = CallStatus::kGood;
    io.LastError = 0;
    io.IoOk = true;
  } else {
    const bool expected = std::find(io.ExpectedErrors.begin(), io.ExpectedErrors.end(),
                                    io.PendingError) != io.ExpectedErrors.end();
    if (io.DialogsEnabled && !expected && g_policy != nullptr) {
      // Returns only on a retry, which leaves Status as it was.
      g_policy(io.PendingError);
    } else {
      io.Status = CallStatus::kAbort;
      io.IoOk = false;
      io.LastError = io.PendingError;
    }
  }
  io.PendingError = 0;
}

void SetDiskErrorPolicy(DiskErrorPolicy policy) {
  g_policy = policy;
}

void NoteFailure(std::string operation, std::string path, std::string reason) {
  io.Failure = {std::move(operation), std::move(path), std::move(reason)};
}

void BeginLowLevelCall() {
  io.Failure = {};
  platform::dos().ForgetFailure();
}

void EndLowLevelCall() {
  if (io.PendingError != 0 && !io.Failure.Known()) io.Failure = platform::dos().LastFailure();
}

void InitFileAccess() {
  EmptyPageCache();
  io.DialogsEnabled = true;
  ClearExpectedErrors();
}

}  // namespace storage
