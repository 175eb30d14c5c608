#include "platform/sim/sim.h"

#include <deque>
#include <map>
#include <memory>

#include "platform/cp437.h"
#include "platform/host/dos_posix.h"

namespace platform::sim {

namespace {

// A program that waits this long (virtual time) with nothing left in its
// script would wait for ever on a real machine.
constexpr uint64_t kIdleLimitMs = 10 * 60 * 1000;
constexpr uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

struct ScriptEntry {
  uint64_t at_ms;
  bool is_key;
  BiosKey key;
  MouseStatus mouse;
};

struct State;

class SimClock : public Clock {
 public:
  explicit SimClock(State& s) : s_(s) {}
  TimeOfDay Now() override;
  CalendarDate Today() override;
  void Delay(int ms) override;
  uint64_t MonotonicMs() override;

 private:
  State& s_;
};

class SimInput : public InputSource {
 public:
  explicit SimInput(State& s) : s_(s) {}
  void Pump(int wait_ms) override;

 private:
  State& s_;
};

class SimMouse : public MouseDriver {
 public:
  explicit SimMouse(State& s) : s_(s) {}
  bool VectorSet() override;
  MouseReset Reset() override;
  MouseStatus Status() override;
  void SetPosition(uint16_t x, uint16_t y) override;

 private:
  State& s_;
};

class SimSpeaker : public Speaker {
 public:
  explicit SimSpeaker(State& s) : s_(s) {}
  void ToneOn(int hz) override;
  void ToneOff() override;

 private:
  State& s_;
};

class SimDos : public host::PosixDos {
 public:
  explicit SimDos(State& s) : s_(s) {}
  std::vector<std::string> Environment() override;
  std::string ProgramPath() override;
  int RunChild(const std::string& path) override;

 protected:
  int Refused(DosCall call) override;

 private:
  State& s_;
};

class SimSession : public Session {
 public:
  explicit SimSession(State& s) : s_(s) {}
  void Present() override {}
  void ReleaseForChild() override;
  void ReclaimAfterChild() override;
  void KeepScreenOnExit() override;
  void ReportOnExit(std::string_view line) override;
  [[noreturn]] void Exit(int code) override { throw ProgramExit{code}; }

 private:
  State& s_;
};

struct State {
  uint64_t now_ms = 0;
  uint64_t script_ms = 0;  // when the next script entry becomes available
  uint64_t idle_ms = 0;
  uint64_t day_start_ms = 12ull * 60 * 60 * 1000;  // time of day at now_ms == 0
  CalendarDate date{1990, 1, 1, 1};
  std::deque<ScriptEntry> script;

  bool mouse_vector = false;
  MouseReset mouse_reset{0xFFFF, 2};
  MouseStatus mouse{};

  std::vector<ToneEvent> tones;
  bool tone_on = false;
  int tone_hz = 0;
  uint64_t tone_start = 0;

  std::map<DosCall, std::deque<int>> injected;
  std::string program_path = "/flickbinder/setup";
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "COMSPEC=/bin/sh"};
  std::function<int(const std::string&)> child_action;
  std::vector<std::string> children;
  int releases = 0;
  int reclaims = 0;
  bool keep_screen = false;
  std::vector<std::string> exit_reports;

  SimClock clock{*this};
  SimInput input{*this};
  SimMouse mouse_driver{*this};
  SimSpeaker speaker{*this};
  SimDos dos{*this};
  SimSession session{*this};

  // Moves every script entry that is due into the keyboard and the mouse.
  bool ApplyDue() {
    bool any = false;
    while (!script.empty() && script.front().at_ms <= now_ms) {
      const ScriptEntry e = script.front();
      script.pop_front();
      if (e.is_key) {
        keyboard().Push(e.key);
      } else {
        mouse = e.mouse;
      }
      any = true;
    }
    if (any) idle_ms = 0;
    return any;
  }

  void Advance(uint64_t ms) {
    now_ms += ms;
    ApplyDue();
  }

  void Append(ScriptEntry e) {
    e.at_ms = std::max(script_ms, now_ms);
    script.push_back(e);
  }
};

std::unique_ptr<State> g_state;

State& S() {
  return *g_state;
}

TimeOfDay SimClock::Now() {
  const uint64_t ms = (s_.day_start_ms + s_.now_ms) % kMsPerDay;
  TimeOfDay t;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

CalendarDate SimClock::Today() {
  return s_.date;
}
void SimClock::Delay(int ms) {
  if (ms > 0) s_.Advance(static_cast<uint64_t>(ms));
}
uint64_t SimClock::MonotonicMs() {
  return s_.now_ms;
}

void SimInput::Pump(int wait_ms) {
  if (s_.ApplyDue() || wait_ms <= 0) return;
  if (!s_.script.empty()) {
    const uint64_t until = s_.now_ms + static_cast<uint64_t>(wait_ms);
    s_.now_ms = std::min(until, s_.script.front().at_ms);
    s_.ApplyDue();
    return;
  }
  s_.now_ms += static_cast<uint64_t>(wait_ms);
  s_.idle_ms += static_cast<uint64_t>(wait_ms);
  if (s_.idle_ms > kIdleLimitMs && keyboard().KeyWaiting() == false) {
    s_.idle_ms = 0;
    throw ScriptExhausted("the program waits for input and the test script has none left");
  }
}

bool SimMouse::VectorSet() {
  return s_.mouse_vector;
}
MouseReset SimMouse::Reset() {
  return s_.mouse_reset;
}
MouseStatus SimMouse::Status() {
  s_.ApplyDue();
  return s_.mouse;
}
void SimMouse::SetPosition(uint16_t x, uint16_t y) {
  s_.mouse.x = x;
  s_.mouse.y = y;
}

void SimSpeaker::ToneOn(int hz) {
  if (s_.tone_on) ToneOff();
  s_.tone_on = true;
  s_.tone_hz = hz;
  s_.tone_start = s_.now_ms;
}
void SimSpeaker::ToneOff() {
  if (!s_.tone_on) return;
  s_.tones.push_back({s_.tone_start, s_.tone_hz, s_.now_ms - s_.tone_start});
  s_.tone_on = false;
}

int SimDos::Refused(DosCall call) {
  auto it = s_.injected.find(call);
  if (it == s_.injected.end() || it->second.empty()) return 0;
  const int error = it->second.front();
  it->second.pop_front();
  return error;
}

std::vector<std::string> SimDos::Environment() {
  return s_.environment;
}
std::string SimDos::ProgramPath() {
  return s_.program_path;
}
int SimDos::RunChild(const std::string& path) {
  if (const int refused = Refused(DosCall::kRunChild)) return refused;
  s_.children.push_back(path);
  return s_.child_action ? s_.child_action(path) : 0;
}

void SimSession::ReleaseForChild() {
  ++s_.releases;
}
void SimSession::ReclaimAfterChild() {
  ++s_.reclaims;
}
void SimSession::KeepScreenOnExit() {
  s_.keep_screen = true;
}
void SimSession::ReportOnExit(std::string_view line) {
  s_.exit_reports.emplace_back(line);
}

}  // namespace

SimMachine& SimMachine::Install() {
  static SimMachine handle;
  g_state = std::make_unique<State>();
  State& s = S();
  platform::Install({&s.mouse_driver, &s.speaker, &s.clock, &s.dos, &s.session});
  keyboard().AddSource(&s.input);
  return handle;
}

void SimMachine::TypeText(std::string_view chars) {
  for (char c : chars) PressKey(static_cast<uint8_t>(c));
}

void SimMachine::PressKey(uint8_t ch, uint8_t scan) {
  S().Append({0, true, {ch, scan}, {}});
}

void SimMachine::Pause(uint64_t ms) {
  S().script_ms = std::max(S().script_ms, S().now_ms) + ms;
}
bool SimMachine::ScriptEmpty() const {
  return S().script.empty();
}
size_t SimMachine::KeysPending() const {
  size_t n = 0;
  for (const auto& e : S().script) n += e.is_key ? 1 : 0;
  return n;
}

void SimMachine::SetMouseDriver(bool vector_set, uint16_t reset_ax, uint16_t buttons) {
  S().mouse_vector = vector_set;
  S().mouse_reset = {reset_ax, buttons};
}

void SimMachine::MoveMouse(uint16_t x, uint16_t y, uint16_t buttons) {
  S().Append({0, false, {}, {buttons, x, y}});
}

MouseStatus SimMachine::MouseNow() const {
  return S().mouse;
}
uint64_t SimMachine::NowMs() const {
  return S().now_ms;
}

void SimMachine::SetTimeOfDay(int hour, int minute, int second) {
  const uint64_t wanted = (static_cast<uint64_t>(hour) * 3600 + minute * 60 + second) * 1000;
  S().day_start_ms = (wanted + kMsPerDay - S().now_ms % kMsPerDay) % kMsPerDay;
}

void SimMachine::SetDate(int year, int month, int day, int weekday) {
  S().date = {year, month, day, weekday};
}

const std::vector<ToneEvent>& SimMachine::Tones() const {
  return S().tones;
}
void SimMachine::ClearTones() {
  S().tones.clear();
}

uint8_t SimMachine::CharAt(int col, int row) const {
  return video().Char(col - 1, row - 1);
}
uint8_t SimMachine::AttrAt(int col, int row) const {
  return video().Attr(col - 1, row - 1);
}

std::string SimMachine::RowBytes(int row, int first, int last) const {
  std::string out;
  for (int col = first; col <= last; ++col) out += static_cast<char>(CharAt(col, row));
  return out;
}

std::string SimMachine::RowText(int row) const {
  return Cp437ToUtf8(RowBytes(row));
}

void SimMachine::SetVideoMode(uint8_t mode) {
  console().SetMode(mode);
}

void SimMachine::InjectError(DosCall call, int error, int times) {
  for (int i = 0; i < times; ++i) S().injected[call].push_back(error);
}

void SimMachine::SetProgramPath(const std::string& path) {
  S().program_path = path;
}
void SimMachine::SetEnvironment(std::vector<std::string> env) {
  S().environment = std::move(env);
}
void SimMachine::OnChild(std::function<int(const std::string&)> action) {
  S().child_action = std::move(action);
}
const std::vector<std::string>& SimMachine::ChildrenRun() const {
  return S().children;
}
int SimMachine::ReleaseCount() const {
  return S().releases;
}
int SimMachine::ReclaimCount() const {
  return S().reclaims;
}
bool SimMachine::KeepScreenRequested() const {
  return S().keep_screen;
}
const std::vector<std::string>& SimMachine::ExitReports() const {
  return S().exit_reports;
}

}  // namespace platform::sim
