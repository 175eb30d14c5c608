#pragma once
// Message boxes: a red 20 x 10 panel framed by 44 blinking lamps, showing one
// message of the package's numbered table, either to acknowledge ("Press Any
// Key" ripples along its bottom line) or as a Yes/No question.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/counted_string.h"
#include "tui/keyreader.h"

namespace tui {

constexpr int16_t kBoxAcknowledge = 1;
constexpr int16_t kBoxQuestion = 2;

// The numbers of the table's messages that setup shows.
namespace message {
constexpr int16_t kCodesModified = 20;     // "Control Codes Have Been Modified"
constexpr int16_t kSavePrinterCodes = 21;  // "Save Printer Codes to File?"
constexpr int16_t kConfigMissing = 37;     // "MOVIE.CFG MISSING ... Create Anyway ?"
constexpr int16_t kDeleteEntry = 42;       // "Delete Entry?"
constexpr int16_t kCatalogueInUse = 47;    // "Catalogue In Use By Another Setup."
constexpr int16_t kNotDeleted = 48;        // "Printer Not Deleted:" and why
constexpr int16_t kDeletedNotOnDisk = 49;  // "Printer Deleted, May Not Be On Disk Yet:" and why
constexpr int16_t kCatalogueFull = 50;     // "Catalogue Full..." and how many it holds
}  // namespace message

// A timer on ClockHundredths, which wraps every 655.36 s and at midnight.
struct IntervalTimer {
  int16_t Interval = 0;  // hundredths of a second
  double Start = 0;
  bool Due = false;
};

struct MessageBoxState {
  IntervalTimer LampTimer;
  IntervalTimer PromptTimer;
};

extern MessageBoxState messageBoxes;

struct MessageLine {
  int rowOffset;
  int colOffset;
  std::string_view text;
};

struct Message {
  int16_t number;
  bool startNo;  // the question starts on No
  std::vector<MessageLine> lines;
};

// The message of that number, or nullptr when the table has no text for it.
const Message* FindMessage(int16_t messageNo);

// The time of day in hundredths, in 16-bit arithmetic: 0 to 65535.
uint16_t ClockHundredths();
void StartTimer(IntervalTimer& timer, int16_t interval);
bool TimerDue(IntervalTimer& timer);

// Shows the box at (col, row) (its top left lamp), waits for the answer and
// puts the screen and the cursor back. code: KeyNone for an acknowledge box,
// AnswerYes or AnswerNo for a question. Any kind but 2 acknowledges.
void ShowMessageBox(int16_t messageNo, int16_t kind, int16_t col, int16_t row, KeyCode& code);
// A question that starts on No whatever the table says, for an answer that
// destroys something: Enter alone must not.
void AskStartingOnNo(int16_t messageNo, int16_t col, int16_t row, KeyCode& code);
// An acknowledge box with the message and, after an empty row, `reason` (the
// system's words for a failure) broken between words into the box's width;
// what does not fit above the prompt is cut short with "...".
void ShowMessageWithReason(int16_t messageNo, std::string_view reason, int16_t col, int16_t row);

}  // namespace tui
