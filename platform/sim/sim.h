#pragma once
// The simulated PC for tests: scripted keys and mouse, a virtual clock that
// delays advance at once, a speaker log, a readable screen and a file layer
// (the real one underneath, in a test's temporary folder) that can answer a
// chosen call with a chosen DOS error.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dos_posix.h"
#include "platform/machine.h"

namespace platform::sim {

// Thrown by Session::Exit: the program ended with this code.
struct ProgramExit {
  int code;
};

// Thrown when the program waits for input and the script has nothing left.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using DosCall = platform::host::DosCall;

struct ToneEvent {
  uint64_t at_ms;  // virtual time the tone started
  int hz;
  uint64_t ms;  // how long it sounded
};

class SimMachine {
 public:
  // Installs a fresh simulated machine (colour text mode 3, no mouse driver,
  // virtual clock at 12:00:00.00 on Monday 1 January 1990) and returns it.
  static SimMachine& Install();

  // --- keyboard script: entries become available at the time the script says.
  void TypeText(std::string_view chars);        // plain characters
  void PressKey(uint8_t ch, uint8_t scan = 0);  // one BIOS key
  void PressExtended(uint8_t scan) { PressKey(0, scan); }
  // Later entries (keys and mouse changes) arrive only `ms` after the previous one.
  void Pause(uint64_t ms);
  bool ScriptEmpty() const;
  size_t KeysPending() const;

  // --- mouse
  void SetMouseDriver(bool vector_set, uint16_t reset_ax = 0xFFFF, uint16_t buttons = 2);
  // From the script's current time on the pointer and buttons are as given.
  void MoveMouse(uint16_t x, uint16_t y, uint16_t buttons);
  MouseStatus MouseNow() const;

  // --- clock
  uint64_t NowMs() const;
  void SetTimeOfDay(int hour, int minute, int second = 0);
  void SetDate(int year, int month, int day, int weekday);

  // --- speaker
  const std::vector<ToneEvent>& Tones() const;
  void ClearTones();

  // --- screen (1-based column and row)
  uint8_t CharAt(int col, int row) const;
  uint8_t AttrAt(int col, int row) const;
  int FgAt(int col, int row) const { return AttrAt(col, row) & 0x0F; }
  int BgAt(int col, int row) const { return (AttrAt(col, row) >> 4) & 0x07; }
  // The bytes of columns first..last of a row, as stored (code page 437).
  std::string RowBytes(int row, int first = 1, int last = 80) const;
  // The same as UTF-8 glyphs, for readable failure messages.
  std::string RowText(int row) const;
  void SetVideoMode(uint8_t mode);

  // --- DOS
  // The next `times` calls of this kind fail with `error`, doing nothing.
  void InjectError(DosCall call, int error, int times = 1);
  void SetProgramPath(const std::string& path);
  void SetEnvironment(std::vector<std::string> env);
  // RunChild does not start anything; it records the path and runs `action`.
  void OnChild(std::function<int(const std::string& path)> action);
  const std::vector<std::string>& ChildrenRun() const;
  int ReleaseCount() const;  // Session::ReleaseForChild calls
  int ReclaimCount() const;
  bool KeepScreenRequested() const;
  // The lines the program asked to leave on standard error as it ended.
  const std::vector<std::string>& ExitReports() const;

 private:
  SimMachine() = default;
};

}  // namespace platform::sim
