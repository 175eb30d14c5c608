#include "platform/picture/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/dynload/sdl2.h"
#include "platform/machine.h"
#include "platform/picture/sdl_keys.h"
#include "platform/terminal/terminal_backend.h"

namespace platform::picture {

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

class WindowOutput final : public GraphicsOutput, public InputSource {
 public:
  // SDL's video stays initialised until the program ends: quitting it unloads
  // the X libraries, whose allocations the leak checker can then no longer
  // tell from ours.
  ~WindowOutput() override { Close(); }

  void Open(const DisplayType& type) override {
    Close();
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop = {};
    const WindowSize size = InitialWindowSize(type.width, type.height, desktop.w, desktop.h);
    const std::string title(type.name);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (!window_) return;
    // A picture of at most 800 x 600 needs no graphics card: the software
    // renderer loads no GL driver.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   type.width, type.height);
    }
    SDL_StartTextInput();
    keyboard().AddSource(this);
    last_ = Frame{type.width, type.height,
                  std::vector<uint8_t>(size_t(type.width) * size_t(type.height) * 3, 0)};
    Draw();
  }

  void Show(const Frame& frame) override {
    last_ = frame;
    Draw();
  }

  void Close() override {
    if (!window_) return;
    keyboard().RemoveSource(this);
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

  void Pump(int wait_ms) override {
    SDL_Event event;
    bool have =
        wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
    while (have) {
      Handle(event);
      have = SDL_PollEvent(&event) != 0;
    }
  }

 private:
  void Draw() {
    if (!renderer_ || !texture_ || last_.rgb.empty()) return;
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
          keyboard().Push(BiosKey{27, 0x01});  // closing the window answers like Esc
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Draw();
        }
        break;
      default:
        break;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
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

std::unique_ptr<GraphicsOutput> MakeWindowOutput() {
  if (!DisplayServerNamed()) return nullptr;
  if (!dynload::Sdl2Available()) {
    if (const char* lacking = dynload::Sdl2LackingNotice()) {
      terminal::ReportLine(std::string(lacking) + "; no window is opened");
    }
    return nullptr;
  }
  // The terminal backend owns the signals; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::make_unique<WindowOutput>();
}

}  // namespace platform::picture
