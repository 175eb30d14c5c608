#include "setup/command_line.h"

#include "catalogue/printer_words.h"
#include "platform/command_line.h"

namespace setup {

using namespace catalogue;

namespace {

const char* ModeOption(SetupMode mode) {
  switch (mode) {
    case SetupMode::kList:
      return "--list";
    case SetupMode::kSelect:
      return "--select";
    case SetupMode::kDelete:
      return "--delete";
    case SetupMode::kExport:
      return "--export";
    case SetupMode::kCheck:
      return "--check";
    case SetupMode::kAdd:
      return "--add";
    case SetupMode::kEdit:
      return "--edit";
    case SetupMode::kImport:
      return "--import";
    case SetupMode::kInteractive:
      break;
  }
  return "";
}

// "--name VALUE" or "--name=VALUE": true with *value when args[*i] is the
// option, moving *i past what it took. A value that is required and missing
// (or empty) is an error.
bool TakeValue(const std::vector<std::string>& args, size_t* i, std::string_view name,
               bool required, std::optional<std::string>* value, bool* missing) {
  const std::string& a = args[*i];
  *missing = false;
  if (a.size() > name.size() && a.rfind(name, 0) == 0 && a[name.size()] == '=') {
    *value = a.substr(name.size() + 1);
    *missing = value->value().empty();
    return true;
  }
  if (a != name) return false;
  const bool next = *i + 1 < args.size();
  // An optional value is the next argument unless that is an option of its own.
  if (next && (required || args[*i + 1] == "-" || args[*i + 1].rfind('-', 0) != 0)) {
    *value = args[++*i];
    *missing = value->value().empty();
  } else {
    *missing = required;
  }
  return true;
}

// A printer field's option: true when args[*i] is it. An empty value is
// kept for the mode to refuse with the printer's name; *error is set only when
// there is no value at all. The last one given counts.
bool TakeField(const std::vector<std::string>& args, size_t* i, std::string_view name,
               std::optional<std::string>* field, std::string* error) {
  std::optional<std::string> value;
  bool missing = false;
  if (!TakeValue(args, i, name, true, &value, &missing)) return false;
  if (value) {
    *field = value;
  } else {
    *error = std::string(name) + " needs a value";
  }
  return true;
}

}  // namespace

bool ParseSetupCommandLine(const std::vector<std::string>& args, SetupCommandLine* out,
                           std::string* error) {
  *out = SetupCommandLine{};
  error->clear();
  bool importPending = false;
  auto setMode = [&](SetupMode mode) {
    if (out->mode != SetupMode::kInteractive && out->mode != mode) {
      *error = std::string(ModeOption(out->mode)) + " and " + ModeOption(mode) +
               " cannot be used together";
      return false;
    }
    out->mode = mode;
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string> value;
    bool missing = false;
    if (TakeValue(args, &i, "--dir", true, &value, &missing)) {
      if (missing) {
        *error = "--dir needs a folder";
        return false;
      }
      out->dir = value;
    } else if (TakeValue(args, &i, "--select", true, &value, &missing)) {
      if (missing) {
        *error = "--select needs a printer name or record number";
        return false;
      }
      if (!setMode(SetupMode::kSelect)) return false;
      out->printer = *value;
    } else if (TakeValue(args, &i, "--delete", true, &value, &missing)) {
      if (missing) {
        *error = "--delete needs a printer name or record number";
        return false;
      }
      if (!setMode(SetupMode::kDelete)) return false;
      out->printer = *value;
    } else if (TakeValue(args, &i, "--export", false, &value, &missing)) {
      if (missing || (value && value->empty())) {
        *error = "--export needs a file name when one is given";
        return false;
      }
      if (!setMode(SetupMode::kExport)) return false;
      out->exportTo = value;
    } else if (TakeValue(args, &i, "--add", true, &value, &missing)) {
      // An empty name is the mode's to refuse, as the field it is.
      if (!value) {
        *error = "--add needs the new printer's name";
        return false;
      }
      if (!setMode(SetupMode::kAdd)) return false;
      out->printer = *value;
    } else if (TakeValue(args, &i, "--edit", true, &value, &missing)) {
      if (missing) {
        *error = "--edit needs a printer name or record number";
        return false;
      }
      if (!setMode(SetupMode::kEdit)) return false;
      out->printer = *value;
    } else if (TakeValue(args, &i, "--import", false, &value, &missing)) {
      // "--import --replace FILE": the file may follow --replace.
      if (!setMode(SetupMode::kImport)) return false;
      out->importFrom = value.value_or("");
      importPending = !value;
    } else if (TakeField(args, &i, "--name", &out->fields.name, error) ||
               TakeField(args, &i, "--lines", &out->fields.lines, error) ||
               TakeField(args, &i, "--port", &out->fields.port, error)) {
      if (!error->empty()) return false;
    } else if (TakeValue(args, &i, "--code", true, &value, &missing)) {
      if (missing) {
        *error = "--code needs \"LABEL=NOTATION:TEXT\", e.g. \"Start Bold=Hex:1B 45\"";
        return false;
      }
      out->fields.codes.push_back(*value);
    } else if (a == "--replace") {
      out->replace = true;
    } else if (a == "--list") {
      if (!setMode(SetupMode::kList)) return false;
    } else if (a == "--check") {
      if (!setMode(SetupMode::kCheck)) return false;
    } else if (a == "--json") {
      out->json = true;
    } else if (platform::command_line::IsLongOption(a)) {
      *error = "unknown option: " + EchoedValue(a);
      return false;
    } else if (importPending) {
      out->importFrom = a;
      importPending = false;
    } else {
      // Everything else is the DOS command line, of which only the first
      // parameter counts.
      out->displayArgs.push_back(a);
    }
  }
  if (out->json && out->mode != SetupMode::kList) {
    *error = "--json goes with --list";
    return false;
  }
  if (out->mode == SetupMode::kImport && out->importFrom.empty()) {
    *error = "--import needs a file name, or - for standard input";
    return false;
  }
  if (out->replace && out->mode != SetupMode::kImport) {
    *error = "--replace goes with --import";
    return false;
  }
  const PrinterOptions& f = out->fields;
  const bool fields = f.name || f.lines || f.port || !f.codes.empty();
  if (fields && out->mode != SetupMode::kAdd && out->mode != SetupMode::kEdit) {
    *error = std::string(f.name    ? "--name"
                         : f.lines ? "--lines"
                         : f.port  ? "--port"
                                   : "--code") +
             " goes with --add or --edit";
    return false;
  }
  if (!fields && out->mode == SetupMode::kEdit) {
    *error = "--edit needs a field to change: --name, --lines, --port or --code";
    return false;
  }
  if (f.name && out->mode == SetupMode::kAdd) {
    *error = "--add takes the name itself: --add NAME";
    return false;
  }
  if (out->mode != SetupMode::kInteractive && !out->displayArgs.empty()) {
    *error = std::string(ModeOption(out->mode)) + " does not take " +
             EchoedValue(out->displayArgs.front());
    return false;
  }
  return true;
}

std::string SetupHelpText(const std::string& n) {
  return "Usage: " + n + " [--dir DIR] [/COLOR | /BW]\n" + "       " + n +
         " [--dir DIR] --list [--json] | --select NAME|RECORD\n" + "       " + n +
         " [--dir DIR] --delete NAME|RECORD\n" + "       " + n +
         " [--dir DIR] --export [FILE|-] | --check\n" + "       " + n +
         " [--dir DIR] --add NAME [FIELD...]\n" + "       " + n +
         " [--dir DIR] --edit NAME|RECORD [--name NEW] [FIELD...]\n" + "       " + n +
         " [--dir DIR] --import [--replace] FILE|-\n" + "       " + n +
         " -h | --help | --version\n" +
         R"(
The printer configuration of a Flickbinder catalogue, full screen in the
terminal (at least 80 x 25; enlarge it first). It keeps the printers in
movie.cfg and, when it ends, exports the default printer to fbprint.cfg.

Options:
  --dir DIR   the catalogue folder (see below).
  /COLOR      colours, also on a terminal without them.
  /BW         black and white, also on a colour terminal.
  --list      list the printers, one line each (--json: a JSON array).
  --select NAME|RECORD
              make that printer the default and write fbprint.cfg.
  --delete NAME|RECORD
              delete that printer from movie.cfg; the printers after it move
              up one record. The default printer cannot be deleted: select
              another first.
  --export [FILE|-]
              write the default printer's export to fbprint.cfg, to FILE,
              or to standard output for -.
  --check     report every problem found in movie.cfg, by record and offset.
  --add NAME  add a printer; the fields not given are a new printer's.
  --edit NAME|RECORD
              change the fields given of that printer (--name renames it).
  FIELD:      --lines N (0 to 999), --port Lpt1|Lpt2|Generic, and for each
              code --code "LABEL=NOTATION:TEXT", as --list writes it, e.g.
              --code "Start Bold=Hex:1B 45"; NOTATION is Numeric, Hex or Ascii.
  --import [--replace] FILE|-
              merge the printers of FILE (or standard input), written by
              --list --json: a name the catalogue holds once is replaced in
              place, others are added. --replace: the catalogue holds exactly
              those printers (a new movie.cfg in a new folder).
  -h, --help  show this text.
  --version   show the version.

Keys: the arrows, Tab or the mouse choose a menu item (moving the mouse acts
as the arrow keys, the left button as Enter, the right button as Esc); Enter
runs it; Esc or Exit Config ends the program. In Select Printer, Del deletes
the printer on the current line after asking "Delete Entry?" (No first).
Shift-F1 opens your shell; type EXIT or exit to come back. In the printer
editor F2 switches the port or a code's notation (Numeric, Hex, Ascii); a code
field is left with Up, Down, Tab or Enter, and Esc types the ESC character in
an Ascii code.

Modes for scripts (--list, --select, --delete, --export, --check, --add, --edit,
--import) need no terminal and never wait for a key; one at a time. A --list
line holds tab-separated fields: record, * for the default printer or -, name,
lines per page, port (Lpt1, Lpt2, Generic) and the six codes as
Label=Notation:text, for example "Start Bold=Hex:1B 45"; a control byte is
written \xHH and a backslash \\. --select, --delete and --edit take the name
as stored (letter case counts, trailing blanks do not), else as --list writes
it, or the record number, which also picks one of two equal names; for example:
  )" + n +
         R"( --delete "Test Printer"
--delete, --add, --edit and --import write a new movie.cfg beside the old one
and rename it over it, so that an interrupted change leaves the old file or
the new one; they check everything first and write nothing when they refuse.
Copy the printers to another folder:
  )" + n +
         " --list --json | " + n + R"( --dir ../laptop --import --replace -
The writing modes (--select, --delete, --add, --edit, --import, --export to
fbprint.cfg) are refused while another )" +
         n + R"( works on the catalogue; the
others only read.

Catalogue folder: the folder given by --dir, else $FLICKBINDER_DIR, else the
program's own folder when it holds movie.cfg, else the current folder. A new
folder asks whether to create movie.cfg. The program never writes into the
folder it is installed in.

Files (in the catalogue folder):
  movie.cfg     the printer definitions and the catalogue's settings
  fbprint.cfg   the default printer's export, written at the end
  temp.fil      the printer list's index while it is shown

Environment:
  FLICKBINDER_DIR   the catalogue folder when --dir is not given
  COMSPEC, SHELL    the shell that Shift-F1 opens (COMSPEC first)
  TERM              the terminal's kind

Exit status: 0 done (also after the disk-error dialog's Cancel), 1 no terminal
or no usable catalogue folder, or for a mode a problem with the catalogue
(missing, damaged, in use, no such printer, problems found by --check), 2 a
command line it does not understand.
)";
}

}  // namespace setup
