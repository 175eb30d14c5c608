/*
 * Shows the numbered message boxes: a frame of 44 blinking lamps around message text from
 * FindMessage, with either a Yes/No answer line or a "Press Any Key" prompt whose small letters
 * change case in turn. RunBox saves the screen, draws the box, then polls ReadKeyCode with
 * WaitForKey switched off. TakeKey acts on each key and advances both animations on the timers in
 * messageBoxes. The box ends on Enter for a question or on any key otherwise, then the screen and
 * WaitForKey are restored.
 */
#include "tui/messagebox.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/machine.h"
#include "tui/screensave.h"
#include "tui/toolkit.h"

namespace tui {

// Holds the lamp and prompt timers; RunBox restarts the lamp timer every time and the prompt timer
// only for boxes that are not questions.
MessageBoxState messageBoxes;

namespace {

// 12 lamps along the top, 10 down the right, 12 along the bottom and 10 up the left, each two
// cells wide.
constexpr int kLamps = 44;
constexpr int16_t kLampInterval = 12;    // hundredths
constexpr int16_t kPromptInterval = 25;  // hundredths
constexpr int kLampPauseMs = 50;
// A box that is idle sleeps this long between passes; its timers tick in
// hundredths, so the animation keeps its pace.
constexpr int kIdlePassMs = 10;
// This is three more than the 13 letters of the prompt, so steps 14 to 16 change nothing and leave
// a pause before the cycle repeats.
constexpr int kPromptSteps = 16;
// Lamps alternate between 0 and this value as the first colour passed to WriteAt.
constexpr uint8_t kLampDark = 8;
constexpr std::string_view kLamp = "\xDB\xDB";
constexpr std::string_view kAnswerLine = "  Yes       No  ";
constexpr std::string_view kPrompt = "Press Any Key";
// Where a reason's lines go: as the table's own texts stand, one cell clear
// of the frame on the right, never on the answer line.
constexpr int kReasonColumn = 4;
constexpr size_t kReasonWidth = 17;
// Row offset 9 holds the answer line or the prompt, so reason text stops at row 8.
constexpr int kLastTextRow = 8;

constexpr Colours kInteriorColours{0, 4, 0, 3, 0, 0};
constexpr Colours kTextColours{15, 4, 15, 3, 15, 0};
constexpr Colours kAnswerColours{14, 4, 14, 0, 15, 0};
constexpr Colours kChoiceColours{14, 1, 15, 5, 0, 7};
constexpr Colours kPromptColours{14, 4, 14, 0, 15, 0};

// The open box; one at a time.
struct OpenBox {
  int col = 1, row = 1;
  int16_t kind = kBoxAcknowledge;
  int answer = 1;                           // 1 Yes, 2 No
  // Sized 45 so that lamps are indexed 1 to 44; element 0 is never used.
  std::array<uint8_t, kLamps + 1> lamps{};  // lamp 1 to 44
  std::string promptText{kPrompt};
  int promptIndex = 0;
  bool firstPrompt = true;
};

// The left cell of lamp i: along the top, down the right side, back along the
// bottom and up the left side.
void LampCell(const OpenBox& box, int i, int& col, int& row) {
  if (i <= 12) {
    col = box.col + 2 * i - 2;
    row = box.row;
  } else if (i <= 22) {
    col = box.col + 22;
    row = box.row + i - 12;
  } else if (i <= 34) {
    col = box.col + 68 - 2 * i;
    row = box.row + 11;
  } else {
    col = box.col;
    row = box.row + 45 - i;
  }
}

void DrawLamp(const OpenBox& box, int i) {
  int col = 0, row = 0;
  LampCell(box, i, col, row);
  WriteAt(col, row, box.lamps[static_cast<size_t>(i)], 0, 4, 0, 7, 0, kLamp);
}

void DrawLamps(const OpenBox& box) {
  for (int i = 1; i <= kLamps; ++i) DrawLamp(box, i);
}

void ToggleLamps(OpenBox& box) {
  for (int i = 1; i <= kLamps; ++i) {
    uint8_t& lamp = box.lamps[static_cast<size_t>(i)];
    // Every lamp flips, so the alternating odd/even pattern set in DrawBox shifts by one lamp on
    // each toggle.
    lamp = lamp == 0 ? kLampDark : 0;
  }
  platform::clock().Delay(kLampPauseMs);
  DrawLamps(box);
}

// Positions of the small letters of "Press Any Key".
bool PromptLetter(int index) {
  // These are 1-based indexes into kPrompt: 2 to 5, 8 to 9, and 12 to 13.
  switch (index) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 12:
    case 13:
      return true;
    default:
      return false;
  }
}

void StepPrompt(OpenBox& box) {
  // The first call draws at once whatever the timer says; later calls wait for PromptTimer, and
  // TimerDue restarts it when it fires.
  if (!TimerDue(messageBoxes.PromptTimer) && !box.firstPrompt) return;
  box.firstPrompt = false;
  // Cycles 1 to 16, since 16 % 16 + 1 = 1.
  box.promptIndex = box.promptIndex % kPromptSteps + 1;
  if (!PromptLetter(box.promptIndex)) return;
  char& letter = box.promptText[static_cast<size_t>(box.promptIndex - 1)];
  // A byte above 0x60 gets 32 less and any other byte 32 more, so each listed letter flips on one
  // pass and back on the next; the text is restored every 32 steps.
  letter = static_cast<char>(static_cast<uint8_t>(letter) > 0x60 ? letter - 32 : letter + 32);
  WriteAt(box.col + 5, box.row + 9, kPromptColours, box.promptText);
}

void DrawAnswerLine(OpenBox& box) {
  if (box.kind != kBoxQuestion) {
    StepPrompt(box);
    return;
  }
  // The whole line is redrawn first to clear the old highlight. "  Yes  " at col+4 and "  No  " at
  // col+14 sit exactly over their places in kAnswerLine.
  WriteAt(box.col + 4, box.row + 9, kAnswerColours, kAnswerLine);
  if (box.answer == 1) {
    WriteAt(box.col + 4, box.row + 9, kChoiceColours, "  Yes  ");
  } else {
    WriteAt(box.col + 14, box.row + 9, kChoiceColours, "  No  ");
  }
}

// The lines of a reason at most `width` wide, broken between words; a word
// longer than a line is broken inside it.
std::vector<std::string> ReasonLines(std::string_view reason, size_t width) {
  // Worked with width 17: "Permission denied" fits on one line because 10 + 1 + 6 = 17 does not
  // exceed 17. A 20-letter word becomes a 17-letter piece and a 3-letter one. Runs of spaces
  // collapse and end spaces vanish.
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < reason.size()) {
    if (reason[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = reason.find(' ', at);
    if (end == std::string_view::npos) end = reason.size();
    std::string_view word = reason.substr(at, std::min(end - at, width));
    at += word.size();
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A reason below the message, after one empty row, on the rows left above
// the answer line; what does not fit ends in "...".
void DrawReason(const OpenBox& box, const Message* message, std::string_view reason) {
  if (reason.empty()) return;
  int rowOffset = 1;
  if (message != nullptr) {
    // The reason starts two rows below the lowest message line, or at row 1 when there is no
    // message.
    for (const MessageLine& line : message->lines)
      rowOffset = std::max(rowOffset, line.rowOffset + 2);
  }
  std::vector<std::string> lines = ReasonLines(reason, kReasonWidth);
  // For example, a lowest message line at row 3 puts the reason at row 5 and leaves 8 - 5 + 1 = 4
  // rows. A message reaching row 7 or lower leaves no rows, and nothing is drawn.
  const size_t rows = static_cast<size_t>(std::max(0, kLastTextRow - rowOffset + 1));
  if (lines.size() > rows && rows > 0) {
    lines.resize(rows);
    std::string& last = lines.back();
    // The last kept line is cut to 14 characters before the "..." so it stays within 17.
    last = last.substr(0, std::min(last.size(), kReasonWidth - 3)) + "...";
  }
  for (size_t i = 0; i < lines.size() && i < rows; ++i) {
    WriteAt(box.col + kReasonColumn, box.row + rowOffset + static_cast<int>(i), kTextColours,
            lines[i]);
  }
}

void DrawBox(OpenBox& box, int16_t messageNo, std::string_view reason = {}) {
  for (int i = 1; i <= kLamps; ++i) {
    // Odd lamps start at 0 and even ones at kLampDark, so neighbours always differ.
    box.lamps[static_cast<size_t>(i)] = i % 2 == 1 ? 0 : kLampDark;
    DrawLamp(box, i);
  }
  const std::string blanks(20, ' ');
  // Clears the 20 cells between the side lamps on rows 1 to 10 of the box.
  for (int r = box.row + 1; r <= box.row + 10; ++r)
    WriteAt(box.col + 2, r, kInteriorColours, blanks);
  if (const Message* message = FindMessage(messageNo)) {
    for (const MessageLine& line : message->lines) {
      WriteAt(box.col + line.colOffset, box.row + line.rowOffset, kTextColours, line.text);
    }
    // startNo puts the highlight on No. A number FindMessage does not know leaves the interior
    // blank and the answer on Yes.
    box.answer = message->startNo ? 2 : 1;
  }
  DrawReason(box, FindMessage(messageNo), reason);
  DrawAnswerLine(box);
}

// One key (or none) turned into the box's terms; true when the box is done.
bool TakeKey(OpenBox& box, KeyCode& code) {
  // Esc answers No and finishes like Enter, in every kind of box.
  if (code == KeyEsc) {
    box.answer = 2;
    code = KeyEnter;
  }
  // Space becomes the arrow pointing away from the current answer, so it toggles like Left and
  // Right below, where 3 - answer swaps 1 and 2.
  if (code == KeyChar && keys.LastKeyChar == ' ') code = box.answer == 1 ? KeyRight : KeyLeft;
  if (code == KeyChar) {
    switch (keys.LastKeyChar) {
      case 'Y':
      case 'y':
        box.answer = 1;
        code = KeyEnter;
        break;
      case 'N':
      case 'n':
        box.answer = 2;
        code = KeyEnter;
        break;
      default:
        break;
    }
  }
  if (box.kind == kBoxQuestion && (code == KeyLeft || code == KeyRight)) {
    box.answer = 3 - box.answer;
    DrawAnswerLine(box);
  }
  // A box that is not a question steps its prompt on every call, including calls where no key
  // came.
  if (box.kind != kBoxQuestion) DrawAnswerLine(box);
  if (TimerDue(messageBoxes.LampTimer)) ToggleLamps(box);
  // A question ends only on Enter, which includes Y, N and Esc turned into Enter above; any other
  // box ends on any key.
  return box.kind == kBoxQuestion ? code == KeyEnter : code != KeyNone;
}

}  // namespace

const Message* FindMessage(int16_t messageNo) {
  // Messages are searched in order and the first match wins; missing numbers such as 15, 16 or 22
  // return nullptr.
  static const std::vector<Message> kMessages = {
      {1, true, {{3, 4, "Abort"}, {5, 6, "Printing ?"}}},
      {2, false, {{3, 5, "Search String"}, {5, 7, "Not Found"}}},
      {3, false, {{3, 5, "The Movie Has"}, {4, 5, "Been Modified."}, {6, 5, "Save Changes ?"}}},
      {4, false, {{3, 6, "Add  Movie"}, {5, 6, "To  File ?"}}},
      {5,
       false,
       {{2, 6, "File Error..."},
        {4, 8, "Select"},
        {5, 6, "VERIFY FILES"},
        {7, 4, "To Fix problem."}}},
      {6,
       false,
       {{2, 5, "Warning..."},
        {4, 4, "Record On Work"},
        {5, 4, "Screen Not Saved"},
        {6, 4, "To File."}}},
      {7, true, {{3, 6, "Confirm ..."}, {5, 3, "Delete This Movie?"}}},
      {8, false, {{4, 5, "End Of File..."}}},
      {9, false, {{4, 4, "Start of File..."}}},
      {10,
       true,
       {{2, 8, "Search"}, {3, 5, "Interrupted..."}, {5, 7, "Continue"}, {6, 6, "Searching?"}}},
      {11, false, {{3, 5, "No Matches For"}, {5, 3, "Tape Number Exist."}}},
      {12,
       false,
       {{2, 7, "No Movies"}, {3, 5, "Exist In File."}, {5, 8, "Select"}, {6, 5, "ADD NEW MOVIE"}}},
      {13,
       false,
       {{2, 4, "Movie Data Base"},
        {3, 4, "Files Not Found!"},
        {5, 4, "Do You Want To"},
        {6, 4, "Create Them?"}}},
      {14,
       false,
       {{2, 4, "Invalid Path..."},
        {4, 8, "Select"},
        {5, 4, "SELECT MOVIE FILE"},
        {7, 4, "To Change Path."}}},
      {17, false, {{3, 7, "No Record"}, {5, 4, "Found to Delete."}}},
      {18, false, {{3, 7, "No Record"}, {5, 5, "Found to Edit."}}},
      {19,
       false,
       {{2, 5, "Error Occurred"},
        {3, 5, "While Opening"},
        {4, 5, "Index Files."},
        {6, 8, "Select"},
        {7, 4, " VERIFY FILES"}}},
      {20, false, {{2, 5, "Control Codes"}, {3, 3, "Have Been Modified"}, {5, 5, "Save Changes?"}}},
      {21, false, {{3, 5, "Save Printer"}, {5, 5, "Codes to File?"}}},
      {23, false, {{2, 4, "Files Missing..."}, {4, 8, "Select"}, {5, 6, "VERIFY FILES"}}},
      {24,
       false,
       {{2, 4, "File Version"}, {3, 4, "Mismatch."}, {5, 8, "Select"}, {6, 5, "VERIFY FILES"}}},
      {25, false, {{3, 7, "Use this"}, {5, 4, "Movie and Actors?"}}},
      {26, false, {{3, 5, "No Actors"}, {4, 5, "Or Directors"}, {5, 5, "in DataBase."}}},
      {27,
       false,
       {{2, 5, "Error Occurred"},
        {3, 5, "While Opening"},
        {4, 5, "Index Files."},
        {6, 8, "Select"},
        {7, 6, "VERIFY FILES"}}},
      {28,
       true,
       {{1, 4, "ONLY continue if"},
        {2, 4, "updating from"},
        {3, 2, "previous Flickbinder"},
        {4, 4, "Files!"},
        {5, 4, "Backup MOVIE.DAT"},
        {6, 4, "before converting."},
        {8, 5, "Convert Files?"}}},
      {30, false, {{3, 3, "Print Flickbinder"}, {5, 4, "Documentation?"}}},
      {31,
       false,
       {{2, 6, "File Error..."},
        {4, 8, "Select"},
        {5, 6, "VERIFY FILES"},
        {7, 4, "To Fix problem."}}},
      {32, false, {{2, 5, "PIcture Files"}, {3, 5, "Not Found."}, {5, 5, "Create Files?"}}},
      {33, false, {{3, 4, "Movie Data Base"}, {5, 4, "Files Not Found."}}},
      {35, false, {{2, 4, "Files Missing..."}, {4, 8, "Select"}, {5, 5, "VERIFY FILES"}}},
      {37,
       true,
       {{2, 3, "MOVIE.CFG MISSING"},
        {3, 3, " Use original"},
        {4, 3, " file from Movie"},
        {5, 3, " disk!  All print"},
        {6, 3, "info will be lost!"},
        {7, 3, " Do you want to"},
        {8, 3, " Create Anyway ?"}}},
      {38, false, {{2, 5, "Confirm..."}, {4, 4, "Delete Picture"}, {5, 4, "Record?"}}},
      {39, false, {{3, 4, "Relation Files"}, {4, 4, "verified and"}, {5, 4, "rebuilt."}}},
      {40, false, {{3, 4, "Picture Files"}, {5, 4, "Verified \"OK\"."}}},
      {41, false, {{3, 4, "Print"}, {4, 6, "Full Title"}, {5, 8, "Report ?"}}},
      {42, false, {{4, 5, "Delete Entry?"}}},
      {43,
       false,
       {{1, 5, "Buffer Full!"},
        {2, 4, "Flickbinder can"},
        {3, 4, "only display 1000"},
        {4, 4, "items here."},
        {5, 4, "This will be "},
        {6, 4, "expanded in"},
        {7, 4, "future versions."}}},
      {44,
       false,
       {{2, 6, "No Movies"}, {3, 4, "Exist In File."}, {5, 8, "Select"}, {6, 5, "MOVIE CATALOG"}}},
      {45,
       true,
       {{1, 3, "UPDATE DATABASE"},
        {2, 2, "This will rebuild"},
        {3, 2, "the relational files"},
        {4, 2, "associated with"},
        {5, 2, "with actor lookup."},
        {6, 5, "Do You Want To"},
        {7, 7, "Continue ?"}}},
      {46,
       true,
       {{1, 3, "UPDATE MULTIMEDIA"},
        {2, 2, "This will rebuild"},
        {3, 2, "the relational files"},
        {4, 2, "associated with"},
        {5, 2, "multimedia events."},
        {6, 5, "Do You Want To"},
        {7, 7, "Continue ?"}}},
      {47,
       false,
       {{2, 4, "Catalogue In Use"},
        {3, 4, "By Another Setup."},
        {5, 4, "Finish That One"},
        {6, 4, "Before Starting"},
        {7, 4, "This One Again."}}},
      // Followed by the reason the system gave.
      {48, false, {{2, 4, "Printer Not"}, {3, 4, "Deleted:"}}},
      {49, false, {{2, 4, "Printer Deleted,"}, {3, 4, "May Not Be On"}, {4, 4, "Disk Yet:"}}},
      {50, false, {{2, 4, "Catalogue Full..."}}},
  };
  for (const Message& message : kMessages) {
    if (message.number == messageNo) return &message;
  }
  return nullptr;
}

uint16_t ClockHundredths() {
  const platform::TimeOfDay t = platform::clock().Now();
  // Every product and sum wraps at 16 bits: the value starts again from 0 every
  // 655.36 s.
  uint16_t h = static_cast<uint16_t>(t.hour * 60 * 60 * 100);
  h = static_cast<uint16_t>(h + static_cast<uint16_t>(t.minute * 60 * 100));
  h = static_cast<uint16_t>(h + static_cast<uint16_t>(t.second * 100));
  // For example, 0:01:02.50 gives 6000 + 200 + 50 = 6250.
  return static_cast<uint16_t>(h + t.hundredths);
}

void StartTimer(IntervalTimer& timer, int16_t interval) {
  timer.Interval = interval;
  // Clearing Due and taking Start now means the first TimerDue is true only after Interval
  // hundredths.
  timer.Due = false;
  timer.Start = ClockHundredths();
}

bool TimerDue(IntervalTimer& timer) {
  timer.Due = false;
  const double now = ClockHundredths();
  // A start after now means the clock has wrapped since.
  if (timer.Start + timer.Interval <= now || timer.Start > now) timer.Due = true;
  // A due timer restarts from now. With Start 65530 and now 3, it is due after 9 hundredths,
  // because any wrap counts as due.
  if (timer.Due) timer.Start = now;
  return timer.Due;
}

namespace {

void RunBox(int16_t messageNo, int16_t kind, int16_t col, int16_t row, KeyCode& code,
            bool startOnNo, std::string_view reason = {}) {
  // All 25 rows are saved because col and row can place the box anywhere; RestoreScreen puts them
  // back after the loop.
  SaveScreen(1, 25);
  OpenBox box;
  box.col = col;
  box.row = row;
  box.kind = kind;
  StartTimer(messageBoxes.LampTimer, kLampInterval);
  if (kind != kBoxQuestion) StartTimer(messageBoxes.PromptTimer, kPromptInterval);
  DrawBox(box, messageNo, reason);
  if (startOnNo) {
    box.answer = 2;
    DrawAnswerLine(box);
  }

  const bool waitForKey = keys.WaitForKey;
  // Switching the reader to polling lets the loop keep animating while no key comes; the caller's
  // setting is restored at the end.
  keys.WaitForKey = false;
  for (;;) {
    ReadKeyCode(code);
    if (TakeKey(box, code)) break;
    if (code == KeyNone) platform::keyboard().WaitForInput(kIdlePassMs);
  }
  // The key that ended the box is not passed on: question boxes report AnswerYes or AnswerNo, and
  // the others report KeyNone.
  code = KeyNone;
  if (kind == kBoxQuestion) code = box.answer == 1 ? AnswerYes : AnswerNo;
  keys.WaitForKey = waitForKey;
  RestoreScreen(1, 25);
}

}  // namespace

void ShowMessageBox(int16_t messageNo, int16_t kind, int16_t col, int16_t row, KeyCode& code) {
  RunBox(messageNo, kind, col, row, code, false);
}

// Works like ShowMessageBox with kBoxQuestion, but the highlight starts on No whatever the
// message's startNo says.
void AskStartingOnNo(int16_t messageNo, int16_t col, int16_t row, KeyCode& code) {
  RunBox(messageNo, kBoxQuestion, col, row, code, true);
}

// The reason's lines go below the message text. code is local, so the caller gets no key back.
void ShowMessageWithReason(int16_t messageNo, std::string_view reason, int16_t col, int16_t row) {
  KeyCode code = KeyNone;
  RunBox(messageNo, kBoxAcknowledge, col, row, code, false, reason);
}

}  // namespace tui
