#include "tests/picture/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/picture/fixtures.h"

namespace picture_test {

namespace {

// The first mapped child of the root window: without a window manager, the
// program's own window.
Window TopWindow(::Display* dpy) {
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) {
        found = children[i];
      }
    }
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

bool Xvfb::Installed() {
  return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

Xvfb::Xvfb() {
  if (!Installed()) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The server goes with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool Xvfb::Screenshot(platform::display::Frame& frame) const {
  const auto dir = MakeTempDir("shot");
  const auto ppm = dir / "screen.ppm";
  if (Run("DISPLAY=" + display_ + " import -window root -depth 8 " + Quote(ppm) + " 2>/dev/null") !=
      0) {
    return false;
  }
  return ReadPpm(ppm, frame);
}

bool Xvfb::WindowShown() const {
  ::Display* dpy = XOpenDisplay(display_.c_str());
  if (!dpy) return false;
  const bool shown = TopWindow(dpy) != 0;
  XCloseDisplay(dpy);
  return shown;
}

std::string Xvfb::WindowTitle() const {
  ::Display* dpy = XOpenDisplay(display_.c_str());
  if (!dpy) return {};
  std::string title;
  char* name = nullptr;
  if (const Window w = TopWindow(dpy); w && XFetchName(dpy, w, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  XCloseDisplay(dpy);
  return title;
}

bool Xvfb::TypeIntoWindow(unsigned long keysym) const {
  ::Display* dpy = XOpenDisplay(display_.c_str());
  if (!dpy) return false;
  const Window w = TopWindow(dpy);
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  if (w && code) {
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
      XKeyEvent e{};
      e.type = type;
      e.display = dpy;
      e.window = w;
      e.root = DefaultRootWindow(dpy);
      e.time = CurrentTime;
      e.same_screen = True;
      e.keycode = code;
      XSendEvent(dpy, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                 reinterpret_cast<XEvent*>(&e));
    }
    XSync(dpy, False);
  }
  XCloseDisplay(dpy);
  return w && code;
}

bool Xvfb::CloseWindow() const {
  ::Display* dpy = XOpenDisplay(display_.c_str());
  if (!dpy) return false;
  const Window w = TopWindow(dpy);
  if (w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
  }
  XCloseDisplay(dpy);
  return w != 0;
}

}  // namespace picture_test
