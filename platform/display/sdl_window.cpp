#include "platform/display/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/display/sdl_keys.h"
#include "platform/display/text_screen_image.h"
#include "platform/dynload/sdl2.h"
#include "platform/machine.h"
#include "platform/path_names.h"
#include "platform/terminal/terminal_backend.h"

namespace platform::display {

WindowSize InitialWindowSize(int type_width, int type_height, int desktop_width,
                             int desktop_height) {
  const int shown_width = std::max(type_width, (type_height * 4 + 2) / 3);
  const int shown_height = shown_width * 3 / 4;
  int factor = 1;
  if (desktop_width > 0 && desktop_height > 0) {
    factor = std::max(
        1, std::min(desktop_width * 9 / 10 / shown_width, desktop_height * 9 / 10 / shown_height));
  }
  return {shown_width * factor, shown_height * factor};
}

Placement PlaceInWindow(int window_width, int window_height) {
  int w = window_width, h = window_height;
  if (int64_t(w) * 3 > int64_t(h) * 4) {
    w = h * 4 / 3;
  } else {
    h = w * 3 / 4;
  }
  return {(window_width - w) / 2, (window_height - h) / 2, w, h};
}

namespace {

// The picture file's name, for the window's title.
std::string g_picture_name;

// Decodes one UTF-8 sequence at s; advances s past it.
char32_t NextCodePoint(const char*& s) {
  const auto b = static_cast<unsigned char>(*s++);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t u = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
  while (extra-- > 0 && (static_cast<unsigned char>(*s) & 0xC0) == 0x80) {
    u = (u << 6) | (static_cast<unsigned char>(*s++) & 0x3F);
  }
  return u;
}

std::string TitleFor(std::string_view what) {
  return g_picture_name.empty() ? std::string(what) : g_picture_name + " - " + std::string(what);
}

class WindowOutput final : public GraphicsOutput, public InputSource {
 public:
  // is_screen: the window is the program's only screen (no terminal).
  explicit WindowOutput(bool is_screen) : is_screen_(is_screen) {
    if (is_screen_) keyboard().AddSource(this);
  }
  // SDL's video stays initialised until the program ends: quitting it unloads
  // the X libraries, whose allocations the leak checker can then no longer
  // tell from ours.
  ~WindowOutput() override {
    Destroy();
    if (is_screen_) keyboard().RemoveSource(this);
  }

  void Open(const GraphicsScreen& screen) override {
    Destroy();
    graphics_ = true;
    Create(TitleFor(screen.name), screen.width, screen.height);
  }

  void Show(const Frame& frame) override {
    last_ = frame;
    Draw();
  }

  void Close() override {
    graphics_ = false;
    // The only screen goes on to show the text screen, when there is text.
    if (is_screen_ && TextScreenShowsAnything(video())) {
      ShowTextScreen();
      return;
    }
    Destroy();
  }

  void Pump(int wait_ms) override {
    if (is_screen_ && !graphics_ && (window_ || TextScreenShowsAnything(video()))) {
      ShowTextScreen();
    }
    // A close asked for is not a key typed while the picture was drawn: it
    // is not lost with them, and answers every wait for a key from then on.
    if (close_requested_ && wait_ms > 0 && keyboard().Empty()) PushEsc();
    SDL_Event event;
    bool have =
        wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
    while (have) {
      Handle(event);
      have = SDL_PollEvent(&event) != 0;
    }
  }

 private:
  void Create(const std::string& title, int width, int height) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop = {};
    const WindowSize size = InitialWindowSize(width, height, desktop.w, desktop.h);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (!window_) return;
    // A picture of at most 800 x 600 needs no graphics card: the software
    // renderer loads no GL driver.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    SDL_StartTextInput();
    if (!is_screen_) keyboard().AddSource(this);
    last_ = Frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3, 0)};
    Draw();
  }

  void Destroy() {
    if (!window_) return;
    if (!is_screen_) keyboard().RemoveSource(this);
    SDL_StopTextInput();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    // Let the display server see the window go before the program goes on.
    SDL_PumpEvents();
  }

  static void PushEsc() { keyboard().Push(BiosKey{27, 0x01}); }

  // The emulated text screen, drawn again when it changed.
  void ShowTextScreen() {
    Frame text = TextScreenFrame(video());
    if (!window_) Create(TitleFor("text screen"), text.width, text.height);
    if (!window_) return;
    if (text.width == last_.width && text.height == last_.height && text.rgb == last_.rgb) return;
    SDL_SetWindowTitle(window_, TitleFor("text screen").c_str());
    last_ = std::move(text);
    Draw();
  }

  void Draw() {
    if (!renderer_ || last_.rgb.empty()) return;
    if (texture_ && (texture_width_ != last_.width || texture_height_ != last_.height)) {
      SDL_DestroyTexture(texture_);
      texture_ = nullptr;
    }
    if (!texture_) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   last_.width, last_.height);
      texture_width_ = last_.width;
      texture_height_ = last_.height;
    }
    if (!texture_) return;
    SDL_UpdateTexture(texture_, nullptr, last_.rgb.data(), last_.width * 3);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Placement p = PlaceInWindow(w, h);
    const SDL_Rect dest{p.x, p.y, p.width, p.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
        last_scan_ = PcScanCode(event.key.keysym.scancode);
        text_follows_ = true;
        if (auto key = BiosKeyForPress(event.key.keysym)) {
          keyboard().Push(*key);
          text_follows_ = false;  // the press was the whole key
        }
        break;
      case SDL_TEXTINPUT:
        if (text_follows_) {
          for (const char* s = event.text.text; *s;) {
            const int ch = UnicodeToCp437(NextCodePoint(s));
            if (ch > 0) keyboard().Push(BiosKey{uint8_t(ch), last_scan_});
          }
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          close_requested_ = true;
          PushEsc();  // closing the window answers like Esc
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Draw();
        }
        break;
      default:
        break;
    }
  }

  const bool is_screen_;
  bool graphics_ = false;  // a graphics mode is on
  bool close_requested_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
  Frame last_;
  uint8_t last_scan_ = 0;
  bool text_follows_ = false;
};

}  // namespace

bool DisplayServerNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

void NameWindowsAfter(const std::string& picture_path) {
  g_picture_name = BaseName(picture_path);
}

namespace {

bool StartVideo() {
  if (!DisplayServerNamed()) return false;
  if (!dynload::Sdl2Available()) {
    if (const char* lacking = dynload::Sdl2LackingNotice()) {
      terminal::ReportLine(std::string(lacking) + "; no window is opened");
    }
    return false;
  }
  // The terminal backend owns the signals; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<GraphicsOutput> MakeWindowOutput() {
  if (!StartVideo()) return nullptr;
  return std::make_unique<WindowOutput>(false);
}

std::unique_ptr<GraphicsOutput> MakeWindowScreen() {
  if (!StartVideo()) return nullptr;
  return std::make_unique<WindowOutput>(true);
}

}  // namespace platform::display
