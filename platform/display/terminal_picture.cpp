#include "platform/display/terminal_picture.h"

#include <chafa.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/display/sixel_encoder.h"
#include "platform/dynload/chafa.h"
#include "platform/dynload/terminfo.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_graphics.h"

extern char** environ;

namespace platform::display {

namespace {

// When the terminal does not tell its cell size: a common 10 x 20 font.
constexpr int kDefaultCellWidth = 10;
constexpr int kDefaultCellHeight = 20;

ChafaTermInfo* TermInfoFor(char** environment) {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, environment);
  // Sequences the detected terminal lacks come from chafa's fallback set, so
  // that an image mode asked for by name can still be written.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(info, fallback);
  chafa_term_info_unref(fallback);
  return info;
}

// How long the terminal has to say what it shows: a terminal on this machine
// answers in a few milliseconds.
constexpr int kAnswerWaitMs = 100;

// 24-bit colour where the terminal says so itself, where its terminfo
// description has RGB or Tc, or where COLORTERM says so.
bool TrueColourTerminal(const terminal::TerminalAbilities& abilities) {
  const char* c = std::getenv("COLORTERM");
  if (c && (std::strcmp(c, "truecolor") == 0 || std::strcmp(c, "24bit") == 0)) return true;
  if (abilities.truecolour.value_or(false)) return true;
  return dynload::TerminfoFlag("RGB") || dynload::TerminfoFlag("Tc");
}

// What the terminal asks to be asked: not the Linux console, which knows none
// of the queries.
terminal::TerminalAbilities AskTerminal() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term).starts_with("linux")) return {};
  return terminal::AskTerminalAbilities(kAnswerWaitMs);
}

ChafaPixelMode PixelMode(TerminalPictureMode mode) {
  switch (mode) {
    case TerminalPictureMode::kSixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case TerminalPictureMode::kKitty:
      return CHAFA_PIXEL_MODE_KITTY;
    default:
      return CHAFA_PIXEL_MODE_SYMBOLS;
  }
}

// Places each printed row of character cells at its own row, so that line
// ends never depend on the terminal's output settings.
std::string PlaceRows(std::string_view printed) {
  std::string out;
  int row = 1;
  size_t start = 0;
  while (start <= printed.size()) {
    size_t end = printed.find('\n', start);
    if (end == std::string_view::npos) end = printed.size();
    out += "\x1b[" + std::to_string(row++) + ";1H";
    out.append(printed.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The cube of the 256-colour palette nearest to a colour.
int CubeIndex(const uint8_t* rgb) {
  const auto level = [](uint8_t v) { return (v * 5 + 127) / 255; };
  return 16 + 36 * level(rgb[0]) + 6 * level(rgb[1]) + level(rgb[2]);
}

void AppendColour(std::string& out, int layer, const uint8_t* rgb, bool truecolour) {
  out += "\x1b[";
  out += std::to_string(layer);
  if (truecolour) {
    out += ";2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" +
           std::to_string(rgb[2]) + "m";
  } else {
    out += ";5;" + std::to_string(CubeIndex(rgb)) + "m";
  }
}

// The frame in cols x rows cells of the upper half block, its foreground
// the upper pixel and its background the lower one, each row placed by itself.
std::string HalfBlockCells(const Frame& frame, int cols, int rows, bool truecolour) {
  std::string out;
  const int pixel_rows = rows * 2;
  const auto pixel = [&](int x, int y) {
    const int fx = static_cast<int>((int64_t(x) * 2 + 1) * frame.width / (int64_t(cols) * 2));
    const int fy =
        static_cast<int>((int64_t(y) * 2 + 1) * frame.height / (int64_t(pixel_rows) * 2));
    return &frame.rgb[(size_t(fy) * size_t(frame.width) + size_t(fx)) * 3];
  };
  for (int row = 0; row < rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < cols; ++col) {
      AppendColour(out, 38, pixel(col, row * 2), truecolour);
      AppendColour(out, 48, pixel(col, row * 2 + 1), truecolour);
      out += "\u2580";
    }
  }
  return out;
}

class TerminalOutput final : public GraphicsOutput {
 public:
  explicit TerminalOutput(TerminalPictureMode mode) : mode_(mode) {
    const bool chafa = dynload::ChafaAvailable();
    // An output named by the user is drawn as named: nothing is asked, and
    // nothing waited for.
    terminal::TerminalAbilities abilities;
    if (mode_ == TerminalPictureMode::kDetect) {
      abilities = AskTerminal();
      if (abilities.answered) {
        mode_ = PictureModeFromAnswer(abilities, chafa);
      } else {
        mode_ = chafa ? DetectTerminalPictureMode(environ) : TerminalPictureMode::kHalfBlocks;
      }
    }
    // Sixels are our own; every other picture is drawn by the library.
    if (mode_ != TerminalPictureMode::kSixels && !chafa) {
      if (const char* lacking = dynload::ChafaLackingNotice()) {
        terminal::ReportLine(std::string(lacking) + "; the picture is drawn in plain cells");
      }
      mode_ = TerminalPictureMode::kHalfBlocks;
    }
    truecolour_ = TrueColourTerminal(abilities);
  }

  void Open(const GraphicsScreen&) override {
    open_ = true;
    // The text screen goes; the renderer draws no cells in a graphics mode.
    terminal::WriteToTerminal("\x1b[0m\x1b[?25l\x1b[2J\x1b[H");
  }

  void Show(const Frame& frame) override {
    if (!open_) return;
    const terminal::TerminalGeometry g = terminal::TerminalSize();
    const int cols = std::max(g.cols, 1), rows = std::max(g.rows, 1);
    const int cell_w = g.width_px > 0 ? std::max(1, g.width_px / cols) : kDefaultCellWidth;
    const int cell_h = g.height_px > 0 ? std::max(1, g.height_px / rows) : kDefaultCellHeight;
    terminal::WriteToTerminal(
        RenderFrameForTerminal(frame, mode_, cols, rows, cell_w, cell_h, truecolour_));
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    std::string bytes = "\x1b[0m";
    if (mode_ == TerminalPictureMode::kKitty) bytes += "\x1b_Ga=d\x1b\\";
    bytes += "\x1b[2J\x1b[H";
    terminal::WriteToTerminal(bytes);
  }

 private:
  TerminalPictureMode mode_ = TerminalPictureMode::kSymbols;
  bool truecolour_ = false;
  bool open_ = false;
};

}  // namespace

TerminalPictureMode PictureModeFromAnswer(const terminal::TerminalAbilities& abilities,
                                          bool have_chafa) {
  if (abilities.kitty && have_chafa) return TerminalPictureMode::kKitty;
  if (abilities.sixels) return TerminalPictureMode::kSixels;
  return TerminalPictureMode::kSymbols;
}

TerminalPictureMode DetectTerminalPictureMode(char** environment) {
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  TerminalPictureMode mode = TerminalPictureMode::kSymbols;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    mode = TerminalPictureMode::kKitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    mode = TerminalPictureMode::kSixels;
  }
  chafa_term_info_unref(info);
  return mode;
}

std::string RenderFrameForTerminal(const Frame& frame, TerminalPictureMode mode, int cols, int rows,
                                   int cell_width, int cell_height, bool truecolour) {
  if (frame.width <= 0 || frame.height <= 0 || cols <= 0 || rows <= 0) return {};
  // The bottom row stays free so that an image never scrolls the screen.
  const int usable_rows = std::max(rows - 1, 1);
  int64_t px_w = int64_t(cols) * cell_width;
  int64_t px_h = int64_t(usable_rows) * cell_height;
  if (px_w * 3 > px_h * 4) {
    px_w = px_h * 4 / 3;
  } else {
    px_h = px_w * 3 / 4;
  }
  const int canvas_cols = std::clamp(int(px_w / cell_width), 1, cols);
  const int canvas_rows = std::clamp(int(px_h / cell_height), 1, usable_rows);
  if (mode == TerminalPictureMode::kSixels) {
    // The screen's own colours, at once: no library, no colour reduction.
    if (auto sixels = EncodeSixels(frame, canvas_cols * cell_width, canvas_rows * cell_height)) {
      return "\x1b[0m\x1b[1;1H" + *sixels + "\x1b[0m";
    }
    if (!dynload::ChafaAvailable()) mode = TerminalPictureMode::kHalfBlocks;
  }
  if (mode == TerminalPictureMode::kHalfBlocks) {
    return "\x1b[0m" + HalfBlockCells(frame, canvas_cols, canvas_rows, truecolour) + "\x1b[0m";
  }

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, canvas_cols, canvas_rows);
  chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
  chafa_canvas_config_set_pixel_mode(config, PixelMode(mode));
  chafa_canvas_config_set_canvas_mode(
      config, truecolour ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width,
                               frame.height, frame.width * 3);
  ChafaTermInfo* info = TermInfoFor(environ);
  GString* printed = chafa_canvas_print(canvas, info);
  const std::string_view text(printed->str, printed->len);
  std::string out = "\x1b[0m";
  out += mode == TerminalPictureMode::kSymbols ? PlaceRows(text) : "\x1b[1;1H" + std::string(text);
  out += "\x1b[0m";
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return out;
}

std::unique_ptr<GraphicsOutput> MakeTerminalOutput(TerminalPictureMode mode) {
  if (!terminal::TerminalActive()) return nullptr;
  return std::make_unique<TerminalOutput>(mode);
}

}  // namespace platform::display
