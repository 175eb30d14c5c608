// Fuzzes what setup reads from a movie.cfg that came from elsewhere: the
// decoding of the header and printer records, the conversions of their code
// texts, and a whole run over the file (opening, the printer picker, the
// write-back and the export) with file errors ending quietly.
//
// printer_record_decoding (built with FB_FUZZ_RECORDS_ONLY) skips the run, so
// the decoding and the conversions get many more inputs in the same time.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/config_records.h"
#include "catalogue/config_state.h"
#include "catalogue/printer_export.h"
#include "fieldedit/field_editor.h"
#include "platform/sim/sim.h"
#include "setup/screens/code_field.h"
#include "setup/screens/config_menu.h"
#include "setup/screens/config_run.h"
#include "setup/screens/printer_picker.h"
#include "storage/fileaccess.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace {

using namespace catalogue;
using namespace setup::screens;

void Require(bool ok) {
  if (!ok) std::abort();
}

template <size_t N>
void RequireInside(const platform::CountedString<N>& text) {
  Require(text.length <= N);
}

void CheckRecords(const RecordBytes& raw) {
  const PrinterRecord p = DecodePrinterRecord(raw);
  RequireInside(p.PrinterName);
  for (const CodeText& t : p.CodeTexts) RequireInside(t);
  // Everything goes back as it came, but a length byte beyond its field.
  const RecordBytes back = EncodePrinterRecord(p);
  for (size_t i = 0; i < raw.size(); ++i) {
    const bool length_byte =
        i == 0 || i == 31 || i == 52 || i == 73 || i == 94 || i == 116 || i == 137;
    Require(back[i] == (length_byte ? std::min<uint8_t>(raw[i], 20) : raw[i]));
  }
  const ConfigHeader h = DecodeConfigHeader(raw);
  RequireInside(h.DefaultPrinterName);
  const RecordBytes hb = EncodeConfigHeader(h);
  Require(hb[25] == std::min<uint8_t>(raw[25], 20));

  configState = ConfigState{};
  configState.PrinterBuffer = p;
  configState.HeaderBuffer = h;
  DeriveCodeBytes();
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    RequireInside(configState.Derived(slot));
    if (const NotationConversions* conv = ConversionsFor(p.CodeModes[slot - 1])) {
      const CodeText shown = conv->fromBytes(configState.Derived(slot));
      Require(shown.length == kCodeTextWidth);
      RequireInside(conv->toBytes(shown));
    }
  }
  Require(PrinterExportText().size() <= 20 + 8 + 3 + 6 * 20 + 25 + 10 * 2);
}

#ifndef FB_FUZZ_RECORDS_ONLY
// Larger files only make the run slower: sixteen records hold every case.
constexpr size_t kMaxRunBytes = 16 * kConfigRecordLength;

// setup's folder for the runs: made once, removed when the fuzzer ends.
struct RunFolder {
  std::filesystem::path path;
  RunFolder() {
    char name[] = "/tmp/fuzz_printer_records_XXXXXX";
    Require(mkdtemp(name) != nullptr);
    path = name;
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& Folder() {
  static const RunFolder folder;
  return folder.path;
}

void CheckRun(const uint8_t* data, size_t size) {
  {
    std::ofstream out(Folder() / "movie.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto& sim = platform::sim::SimMachine::Install();
  sim.SetProgramPath((Folder() / "setup").string());
  tui::InitToolkit();
  storage::InitFileAccess();
  fieldedit::InitFieldEditor();
  InitConfigState();
  storage::io.DialogsEnabled = false;
  // In the list: one line down, then Enter.
  sim.Pause(50);
  sim.PressKey(0, 0x50);
  sim.Pause(50);
  sim.PressKey(13);
  try {
    OpenConfigRun();
    if (!RunAbandoned()) SelectPrinterAction(menu.Key);
    storage::io.DialogsEnabled = false;
    ShutdownWriteBack();
    DeleteTemporaryIndex();
  } catch (const platform::sim::ScriptExhausted&) {
    std::abort();  // setup waited for a key it should not need
  }
  Require(std::filesystem::exists(Folder() / "fbprint.cfg"));
  Require(!std::filesystem::exists(Folder() / "temp.fil"));
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordBytes raw{};
  std::copy_n(data, std::min(size, raw.size()), raw.begin());
  CheckRecords(raw);
#ifndef FB_FUZZ_RECORDS_ONLY
  if (size <= kMaxRunBytes) CheckRun(data, size);
#endif
  return 0;
}
