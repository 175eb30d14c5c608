/*
 * Shows the printers as a paged list and returns the chosen one. ChoosePrinter fills a temporary
 * index with every printer's name, loads one page of names through an index walk, and loops
 * drawing the page, highlighting the current line and reading a key until Enter or Esc. ListView
 * holds the page, its size, the page number and count, the current line and where the walk
 * stopped, so paging forward can continue a walk instead of restarting it. When given a delete
 * target, Del on a line asks for confirmation and returns that record; SelectPrinterAction then
 * deletes it and opens the list again, or makes a chosen printer the default in the header buffer.
 */
#include "setup/screens/printer_picker.h"

#include <array>
#include <string>

#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "catalogue/printer_delete.h"
#include "platform/machine.h"
#include "storage/fileaccess.h"
#include "tui/keyreader.h"
#include "tui/messagebox.h"
#include "tui/toolkit.h"

namespace setup::screens {

using namespace catalogue;

namespace {

using namespace tui;

constexpr int kKeyLength = 20;
// Line k of a page is on row k + 4, with its marker at column 51 and its name at column 53.
constexpr int kFirstNameRow = 5;  // the row of line 1
constexpr char kSelectionMarker[] = "\x10";

constexpr Colours kPanelText{14, 3, 14, 3, 0, 7};
constexpr Colours kName{15, 3, 15, 3, 15, 0};
constexpr Colours kCurrentName{0, 3, 0, 3, 15, 0};
constexpr Colours kMarker{129, 3, 129, 3, 15, 0};
constexpr Colours kDefaultName{15, 4, 15, 4, 0, 7};
constexpr Colours kNotice{14, 0, 14, 0, 15, 0};

// Where the notice that the default printer stays is written: below the
// set-up screen's panel, left of the list.
constexpr int kNoticeRow = 17;
constexpr std::string_view kDefaultStays[] = {"The default printer cannot be deleted:",
                                              "select another printer first."};

struct ListEntry {
  Text20 name;
  int16_t record = 0;
};

struct ListView {
  std::array<ListEntry, kNamesPerPage> ListPage{};
  int entries = 0;
  int page = 1;
  int pageCount = 1;
  // line is a 1-based index into ListPage, meaningful only while entries > 0.
  int line = 1;
  // The page whose last name the index's walk stopped at, 0 for none: the
  // next page goes on from there instead of walking past every page before
  // it again, which with thousands of printers makes each PgDn slower.
  int walkedPage = 0;
};

bool IoOk() {
  return storage::io.IoOk;
}

bool Monochrome() {
  return toolkit.DisplayKind == 3;
}

// Printers occupy records 2 to RecordCount - 1. Each is read into the printer buffer, which is
// left holding the last one read, and keyed by its name; count is the number of records read, and
// a failure ends the walk.
int BuildIndex(storage::IndexFile& index) {
  int count = 0;
  const int32_t last = storage::RecordCount(configFile.ConfigFile) - 1;
  for (int32_t r = 2; r <= last && IoOk(); ++r) {
    const auto n = static_cast<int16_t>(r);
    ReadPrinterRecord(n);
    ++count;
    if (IoOk()) storage::AddKey(index, n, configState.PrinterBuffer.PrinterName);
  }
  return count;
}

void LoadPage(storage::IndexFile& index, ListView& view) {
  int16_t ref = 0;
  storage::IndexKey key;
  // The walk restarts unless the previous load filled page - 1 and stopped on its last name. For
  // example, after page 2 fills, PgDn to page 3 continues; PgUp from 3 to 2 restarts and skips
  // kNamesPerPage keys.
  if (view.walkedPage == 0 || view.walkedPage != view.page - 1) {
    storage::ClearWalk(index);
    for (int skip = 0; skip < (view.page - 1) * kNamesPerPage && IoOk(); ++skip) {
      storage::NextKey(index, ref, key);
    }
  }
  view.entries = 0;
  // ResultOk is the walk's own signal that a key was found; here it is also set false to stop once
  // the page is full.
  auto& result_ok = storage::recordFiles.ResultOk;
  result_ok = true;
  while (result_ok && IoOk()) {
    storage::NextKey(index, ref, key);
    if (result_ok && IoOk()) {
      view.ListPage[static_cast<size_t>(view.entries)] = {Text20(key.View()), ref};
      if (++view.entries == kNamesPerPage) result_ok = false;
    }
  }
  // A short page or a failure clears walkedPage, so the next load restarts the walk.
  view.walkedPage = view.entries == kNamesPerPage && IoOk() ? view.page : 0;
}

std::string Hint(bool shown, std::string_view text) {
  // Twenty blanks cover the 19-character hints.
  return shown ? std::string(text) : std::string(20, ' ');
}

void DrawListPanel(const ListView& view) {
  if (Monochrome()) {
    DrawPanel(50, 1, 75, 25, 7, 0, 0, 0);
  } else {
    DrawPanel(50, 1, 75, 25, 3, 0, 11, 0);
  }
  if (!IoOk()) return;
  WriteAt(51, 3, kPanelText, "   Select  Printer");
  WriteAt(50, 4, kPanelText, std::string(25, Monochrome() ? ' ' : '\xDF'));
  WriteAt(50, 20, kPanelText, std::string(25, Monochrome() ? ' ' : '\xDC'));
  WriteAt(54, 21, kPanelText, "<  > keys to move");
  WriteArrowAt(55, 21, 14, 3, 0, 7, 1);
  WriteArrowAt(56, 21, 14, 3, 0, 7, 2);
  WriteAt(54, 22, kPanelText, "<Enter> to Select");
  WriteAt(54, 23, kPanelText, "<Esc> to Abort");
  WriteAt(52, 25, kPanelText, Hint(view.page < view.pageCount, "<PgDn> more choices"));
}

void DrawEntries(const ListView& view) {
  for (int k = 1; k <= view.entries; ++k) {
    // Blanking columns 51 and 52 removes the marker, and the names are rewritten plainly so the
    // previous highlight goes.
    WriteAt(51, k + 4, kName, "  ");
    WriteAt(53, k + 4, kName, view.ListPage[static_cast<size_t>(k - 1)].name.View());
  }
}

// Reads keys until one the list answers to; Del too where it deletes.
void ReadListKey(KeyCode& key, bool withDelete) {
  key = KeyNone;
  // Keys outside this set are read and dropped; Del ends the wait only when withDelete is set.
  while (key != KeyEsc && key != KeyEnter && key != KeyPgUp && key != KeyPgDn && key != KeyUp &&
         key != KeyDown && !(withDelete && key == KeyDel)) {
    ReadKeyCode(key);
  }
}

void ShowDefaultStays(bool shown) {
  for (int i = 0; i < 2; ++i) {
    const std::string_view line = kDefaultStays[i];
    WriteAt(3, kNoticeRow + i, kNotice, shown ? std::string(line) : std::string(line.size(), ' '));
  }
}

// Del on a line: true when the user confirms deleting its printer.
bool ConfirmDelete(const ListEntry& entry) {
  // The default printer is refused without asking; the notice stays until the next key.
  if (entry.record == configState.HeaderBuffer.DefaultPrinterRecord) {
    ShowDefaultStays(true);
    SoundCue(2);
    return false;
  }
  KeyCode answer = KeyNone;
  AskStartingOnNo(message::kDeleteEntry, 13, 7, answer);
  return answer == AnswerYes;
}

void TurnPage(storage::IndexFile& index, ListView& view, int step) {
  view.page += step;
  view.line = 1;
  // The old names are cleared before the new page loads.
  for (int row = kFirstNameRow; row < kFirstNameRow + kNamesPerPage; ++row) {
    WriteAt(53, row, kPanelText, std::string(20, ' '));
  }
  LoadPage(index, view);
  if (!IoOk()) return;
  // The PgUp hint is only written here, since page 1 never shows it.
  WriteAt(52, 24, kPanelText, Hint(view.page > 1, "<PgUp> more choices"));
  WriteAt(52, 25, kPanelText, Hint(view.page < view.pageCount, "<PgDn> more choices"));
  // After loading, columns 51 to 73 of every line are blanked so a shorter page leaves no old
  // names; DrawEntries then writes the new ones.
  for (int row = kFirstNameRow; row < kFirstNameRow + kNamesPerPage; ++row) {
    WriteAt(51, row, kPanelText, std::string(23, ' '));
  }
}

void MoveLine(ListView& view, KeyCode key) {
  // On an empty page line stays as it is.
  if (view.entries == 0) return;
  if (key == KeyUp) view.line = view.line <= 1 ? view.entries : view.line - 1;
  if (key == KeyDown) view.line = view.line >= view.entries ? 1 : view.line + 1;
}

}  // namespace

void ChoosePrinter(storage::IndexFile& index, Text20& name, int16_t& record, KeyCode& key) {
  // Without a delete target Del is never accepted, so nothing is written through toDelete.
  ChoosePrinter(index, name, record, key, nullptr);
}

void ChoosePrinter(storage::IndexFile& index, Text20& name, int16_t& record, KeyCode& key,
                   int16_t* toDelete) {
  ListView view;
  bool noticeShown = false;
  int count = BuildIndex(index);
  // pageCount starts at 1 and grows by one for each full page beyond the first: 2 × kNamesPerPage
  // printers give 2 pages, and one more gives 3.
  while (count > kNamesPerPage) {
    ++view.pageCount;
    count -= kNamesPerPage;
  }
  view.page = 1;
  LoadPage(index, view);
  DrawListPanel(view);
  if (IoOk()) key = KeyNone;

  while (key != KeyEsc && key != KeyEnter && IoOk()) {
    DrawEntries(view);
    SoundCue(1);
    if (view.entries > 0) {
      // name and record follow the highlighted line on each pass, so at Enter they hold the chosen
      // printer; with an empty list they keep the caller's values.
      const ListEntry& current = view.ListPage[static_cast<size_t>(view.line - 1)];
      name = current.name;
      record = current.record;
      WriteAt(53, view.line + 4, kCurrentName, current.name.View());
      WriteAt(51, view.line + 4, kMarker, kSelectionMarker);
    }
    ReadListKey(key, toDelete != nullptr);
    // A notice from the previous Del is removed once the next key is read.
    if (noticeShown) ShowDefaultStays(false);
    noticeShown = false;
    if (key == KeyDel && view.entries > 0) {
      const ListEntry current = view.ListPage[static_cast<size_t>(view.line - 1)];
      noticeShown = current.record == configState.HeaderBuffer.DefaultPrinterRecord;
      if (ConfirmDelete(current)) {
        *toDelete = current.record;
        record = 0;
        key = KeyNone;
        // Returns without clearing the panel; the caller rebuilds the list after deleting.
        return;
      }
    }
    if (key == KeyPgUp && view.page > 1) TurnPage(index, view, -1);
    if (key == KeyPgDn && view.page < view.pageCount) TurnPage(index, view, +1);
    MoveLine(view, key);
  }

  // The list panel is painted over on leaving, and Esc clears record so the caller chooses
  // nothing.
  if (IoOk()) DrawPanel(50, 1, 75, 25, 0, 0, 0, 0);
  if (key == KeyEsc) record = 0;
  key = KeyNone;
}

void SelectPrinterAction(KeyCode& key) {
  int16_t toDelete = 0;
  do {
    toDelete = 0;
    storage::IndexFile index;
    // Each pass builds a new index, so after a deletion the list shows the file as it now is.
    storage::CreateIndex(index, TemporaryIndexPath(), kKeyLength, 1);
    if (IoOk()) {
      Text20 name;
      int16_t record = 0;
      ChoosePrinter(index, name, record, key, &toDelete);
      if (record != 0) {
        // Written where the set-up screen shows the default printer; only the header buffer in
        // memory changes here.
        WriteAt(25, 7, kDefaultName, Padded20(name.View()).View());
        configState.HeaderBuffer.DefaultPrinterName = name;
        configState.HeaderBuffer.DefaultPrinterRecord = record;
      }
    }
    key = KeyNone;
    if (IoOk()) storage::CloseIndex(index);
    DeleteFailure failure;
    // A failure is handled only when a delete was asked for and attempted. The short message needs
    // the file still working, but the full line is always reported on exit.
    if (toDelete != 0 && IoOk() && !DeletePrinterInRun(toDelete, &failure)) {
      // Said at once, in short; the whole line once the terminal is back.
      // The list then comes back as the file now is.
      if (IoOk()) {
        ShowMessageWithReason(failure.deleted ? message::kDeletedNotOnDisk : message::kNotDeleted,
                              failure.reason, 13, 7);
      }
      platform::session().ReportOnExit(failure.line);
    }
  } while (toDelete != 0 && IoOk());
}

}  // namespace setup::screens
