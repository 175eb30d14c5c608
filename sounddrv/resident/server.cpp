/*
 * Owns the driver's Unix socket: it checks and prepares the path, listens, and serves programs in
 * a single poll loop. Each turn, Serve rebuilds the poll set from ServerState and reads ready
 * connections through ProcessBytes, which decodes frames and passes each one to HandleFrame. A
 * call from anyone other than the active connection parks that connection in the waiting queue,
 * together with its unread bytes. CloseConnection frees the active slot, and Promote replays the
 * next parked call. Stall, idle, rest, idle-exit and offline-finish deadlines all feed one poll
 * timeout.
 */
#include "sounddrv/resident/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <vector>

#include "platform/little_endian.h"
#include "platform/path_names.h"
#include "platform/sound/protocol.h"
#include "platform/sound/socket_io.h"

namespace sounddrv {

namespace ps = platform::sound;

namespace {

using Clock = std::chrono::steady_clock;

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path as long as sun_path is refused, and
  // memcpy copies size() + 1 bytes.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether the kernel lists a listening stream socket bound at exactly path,
// read from /proc/net/unix: unlike a connection, this starts nothing that a
// service manager holds ready at the path.
bool ListedAsListening(const std::string& path) {
  // The "e" mode opens with close-on-exec. Without /proc this returns false, and ProbeSocket falls
  // back to connecting.
  FILE* table = std::fopen("/proc/net/unix", "re");
  if (table == nullptr) return false;
  constexpr unsigned long kAcceptingConnections = 0x10000;  // __SO_ACCEPTCON
  constexpr unsigned kStream = 1;
  bool found = false;
  char line[4096 + 128];
  while (!found && std::fgets(line, sizeof line, table) != nullptr) {
    unsigned long flags = 0;
    unsigned type = 0;
    int path_at = -1;
    // Num: RefCount Protocol Flags Type St Inode Path
    if (std::sscanf(line, "%*s %*s %*s %lx %x %*s %*s %n", &flags, &type, &path_at) < 2 ||
        path_at < 0) {
      // The header line fails at the hex Flags field and is skipped. %n is stored only when
      // scanning reaches it, so path_at left at -1 skips the line as well.
      continue;
    }
    std::string bound(line + path_at);
    if (!bound.empty() && bound.back() == '\n') bound.pop_back();
    found = (flags & kAcceptingConnections) != 0 && type == kStream && bound == path;
  }
  std::fclose(table);
  return found;
}

// A failed credential query counts as another user, so that connection is refused.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// One accepted program. A parked connection keeps the call that could not run yet and the bytes
// read after it; Promote replays them in that order.
struct Connection {
  int fd = -1;
  FrameDecoder decoder;
  Clock::time_point connected_at;
  Clock::time_point last_bytes;
  bool completed_call = false;
  bool parked = false;
  std::optional<Frame> parked_frame;
  std::vector<uint8_t> leftover;  // bytes read after the parked frame
};

// The effect of a frame or read on its connection: keep reading, close it, wait for its turn, stop
// the driver, or fail because the device would not reopen.
enum class Outcome { kContinue, kClose, kPark, kStop, kFail };

// How often a driver that still sounds, with nobody connected, looks again
// whether it has fallen silent.
constexpr std::chrono::milliseconds kSoundingRecheck{1000};

// active stays set from its first call until its connection closes, which is what keeps one
// program playing at a time. Pointers into connections stay valid because std::list never moves
// elements, and CloseConnection drops each closed one from waiting before remove_if frees it.
struct ServerState {
  ListenSocket* socket = nullptr;
  Driver* driver = nullptr;
  ServeOptions options;
  std::list<Connection> connections;
  Connection* active = nullptr;
  std::deque<Connection*> waiting;  // parked, in the order they came
  bool had_player = false;
  std::optional<Clock::time_point> finish_at;
  bool stop = false;
  // The stop asker's descriptor, detached from its Connection so that closing the connection
  // leaves it open.
  int stop_asker = -1;
  bool failed = false;  // the device could not be opened again
  bool resting = false;
  // The last moment a program was connected or a voice sounded.
  Clock::time_point needed_at = Clock::now();
};

// Offline, or while resting, nothing counts as sounding, so neither case keeps the driver needed.
bool Sounding(ServerState& st) {
  return !st.options.offline && !st.resting && DriverSounding(*st.driver);
}

// The device is opened again before the call that needs it is carried out,
// so that the call's notes sound from their start.
bool WakeOutput(ServerState& st) {
  if (!st.resting) return true;
  if (!st.options.output->Wake()) return false;
  st.resting = false;
  DriverLogNote(*st.driver, "device opened again");
  return true;
}

Outcome HandleFrame(ServerState& st, Connection& c, const Frame& f) {
  // Answered for any connection, even while another one plays, and counted as a completed call so
  // the idle check spares it.
  if (f.function == ps::kIdentify) {
    uint8_t bytes[ps::kIdentityBytes];
    IdentityBytes(bytes);
    DriverLog(*st.driver, f, 0);
    c.completed_call = true;
    return ps::WriteAll(c.fd, bytes, sizeof bytes) ? Outcome::kContinue : Outcome::kClose;
  }
  // Also answered regardless of turn. The two-zero reply goes out before the stop takes effect; a
  // failed write is ignored since the driver stops anyway.
  if (f.function == ps::kStop) {
    DriverLog(*st.driver, f, 0);
    const uint8_t ax[2] = {0, 0};
    ps::WriteAll(c.fd, ax, sizeof ax);
    return Outcome::kStop;
  }
  // A second program's call is not carried out; ProcessBytes holds it until this connection's
  // turn.
  if (st.active != nullptr && st.active != &c) return Outcome::kPark;
  // The wake comes before active is set, so a device that will not reopen ends serving with kFail
  // and leaves nobody active.
  if (!WakeOutput(st)) return Outcome::kFail;
  st.active = &c;
  st.had_player = true;
  // A call cancels a pending offline finish, so a program arriving within finish_grace continues
  // the same file.
  st.finish_at.reset();
  bool malformed = false;
  const int16_t ax = DriverCall(*st.driver, f, &malformed);
  if (malformed) return Outcome::kClose;
  uint8_t reply[2];
  platform::WriteLe16(reply, ax);
  c.completed_call = true;
  return ps::WriteAll(c.fd, reply, sizeof reply) ? Outcome::kContinue : Outcome::kClose;
}

// Decodes and carries out what arrived; parks the connection, keeping its
// unread bytes, when its call must wait for another program.
Outcome ProcessBytes(ServerState& st, Connection& c, const uint8_t* data, size_t size) {
  while (true) {
    size_t used = 0;
    Frame frame;
    // One read may hold several frames, so the loop keeps decoding until the bytes run out or a
    // frame ends processing.
    const DecodeStatus status = DecodeFrame(c.decoder, data, size, &used, &frame);
    data += used;
    size -= used;
    if (status == DecodeStatus::kMalformed) {
      DriverLogNote(*st.driver, "malformed: word count over the bound; connection closed");
      return Outcome::kClose;
    }
    if (status == DecodeStatus::kNeedMore) return Outcome::kContinue;
    const Outcome outcome = HandleFrame(st, c, frame);
    if (outcome == Outcome::kPark) {
      c.parked = true;
      c.parked_frame = frame;
      // The bytes after the parked frame are saved because the connection is then polled only for
      // hang-up and is not read again until its turn.
      c.leftover.assign(data, data + size);
      st.waiting.push_back(&c);
      return outcome;
    }
    // Close, stop or fail drops any bytes that followed the frame.
    if (outcome != Outcome::kContinue) return outcome;
  }
}

void CloseConnection(ServerState& st, Connection& c);

// Ends the connection when the outcome says so. The one that asked the driver
// to stop stays open, for the driver's end to close.
void Conclude(ServerState& st, Connection& c, Outcome outcome) {
  if (outcome == Outcome::kFail) st.failed = true;
  if (outcome == Outcome::kStop) {
    st.stop = true;
    // Only the first asker is kept; a later one is closed normally below.
    if (st.stop_asker < 0) {
      st.stop_asker = c.fd;
      c.fd = -1;
    }
  }
  if (outcome == Outcome::kClose || outcome == Outcome::kStop || outcome == Outcome::kFail) {
    CloseConnection(st, c);
  }
}

// The next waiting program gets its turn: its held call is carried out first.
void Promote(ServerState& st) {
  // The loop continues while a replayed call ends its own connection at once, so the next waiting
  // program then gets its turn.
  while (st.active == nullptr && !st.waiting.empty()) {
    Connection* next = st.waiting.front();
    st.waiting.pop_front();
    next->parked = false;
    const Frame frame = *next->parked_frame;
    next->parked_frame.reset();
    std::vector<uint8_t> rest;
    rest.swap(next->leftover);
    Outcome outcome = HandleFrame(st, *next, frame);
    // The saved bytes follow the held frame, keeping the order in which they arrived.
    if (outcome == Outcome::kContinue) outcome = ProcessBytes(st, *next, rest.data(), rest.size());
    Conclude(st, *next, outcome);
  }
}

void CloseConnection(ServerState& st, Connection& c) {
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
  // A departure counts as the last moment of need, so rest and idle exit count from it.
  st.needed_at = Clock::now();
  st.waiting.erase(std::remove(st.waiting.begin(), st.waiting.end(), &c), st.waiting.end());
  if (st.active == &c) {
    st.active = nullptr;
    Promote(st);
    // Offline, once nobody has taken over after a player leaves, the file finishes after
    // finish_grace. With the default 1000 ms, a program leaving at t ends the render at t + 1 s,
    // unless a call arrives first and clears finish_at.
    if (st.options.offline && st.active == nullptr && st.had_player) {
      st.finish_at = Clock::now() + st.options.finish_grace;
    }
  }
}

void Accept(ServerState& st) {
  const int fd = accept4(st.socket->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (!PeerIsUs(fd)) {
    DriverLogNote(*st.driver, "refused a connection from another user");
    close(fd);
    return;
  }
  // Parked connections count too. With the default 16, a 17th gets the two-byte busy notice, low
  // byte first, sent without blocking, with its result ignored.
  if (static_cast<int>(st.connections.size()) >= st.options.max_connections) {
    DriverLogNote(*st.driver, "refused a connection: too many open");
    const uint8_t busy[2] = {static_cast<uint8_t>(ps::kBusyNotice & 0xFF),
                             static_cast<uint8_t>(ps::kBusyNotice >> 8)};
    send(fd, busy, sizeof busy, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
    return;
  }
  // A program that stops reading its replies must not hold the driver.
  timeval timeout{1, 0};
  // SO_SNDTIMEO limits each blocked reply write to one second.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  Connection c;
  c.fd = fd;
  c.connected_at = Clock::now();
  c.last_bytes = c.connected_at;
  st.connections.push_back(std::move(c));
}

void ReadFrom(ServerState& st, Connection& c) {
  uint8_t buffer[4096];
  const ssize_t n = read(c.fd, buffer, sizeof buffer);
  // Interrupted or empty reads wait for the next poll; end of stream or any other error closes the
  // connection.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    CloseConnection(st, c);
    return;
  }
  c.last_bytes = Clock::now();
  Conclude(st, c, ProcessBytes(st, c, buffer, static_cast<size_t>(n)));
}

bool IdleSinceConnecting(const Connection& c) {
  return !c.completed_call && !c.parked;
}

// A zero-timeout poll, so a program already queued on the listening socket is served instead of
// being dropped by an idle exit.
bool ConnectionWaiting(int listen_fd) {
  pollfd fd{listen_fd, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

void Earliest(std::optional<Clock::time_point>& deadline, Clock::time_point t) {
  if (!deadline || t < *deadline) deadline = t;
}

int MillisecondsUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
  // The extra millisecond makes up for the truncation, so poll does not wake just before the
  // deadline: 2.7 ms left becomes 3. The clamp turns past deadlines into 0 and caps waits at a
  // minute.
  return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 60000));
}

}  // namespace

std::string FallbackSocketDirectory() {
  return "/tmp/sounddrv-" + std::to_string(getuid());
}

bool PrepareSocketDirectory(const std::string& path, const std::string& fallback_dir,
                            std::string* error) {
  const std::string dir = platform::FolderOf(path);
  // Only the fallback directory is created or checked; any other directory is used as it is.
  if (dir != fallback_dir) return true;
  // EEXIST is accepted because an existing directory is verified by lstat just below.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = Errno("cannot create " + dir);
    return false;
  }
  struct stat st {};
  // lstat rather than stat, so a symbolic link at that name is seen as a link and refused.
  if (lstat(dir.c_str(), &st) != 0) {
    *error = Errno("cannot examine " + dir);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    *error = dir +
             " is not a private directory of this user (a symbolic link, another "
             "owner, or open to others): remove it or set SOUNDDRV_SOCKET";
    return false;
  }
  return true;
}

Probe ProbeSocket(const std::string& path) {
  struct stat st {};
  // Any lstat failure counts as nothing being there.
  if (lstat(path.c_str(), &st) != 0) return Probe::kNothing;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return Probe::kForeign;
  if (ListedAsListening(path)) return Probe::kDriver;
  // Not listed (no /proc, or the path spelt another way): a connection tells.
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return Probe::kForeign;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::kForeign;
  // Accepted means a listener; ECONNREFUSED means a socket left without one; any other error
  // leaves the path untouched as foreign.
  const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const bool refused = !answered && errno == ECONNREFUSED;
  close(fd);
  if (answered) return Probe::kDriver;
  return refused ? Probe::kStale : Probe::kForeign;
}

bool Listen(ListenSocket& s, const std::string& path, std::string* error) {
  s = ListenSocket{};
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) {
    *error = "socket path too long: " + path;
    return false;
  }
  switch (ProbeSocket(path)) {
    case Probe::kDriver:
      *error = "a driver is already running at " + path;
      return false;
    case Probe::kForeign:
      *error = path + " exists and is not a socket of this user's: not touched";
      return false;
    case Probe::kStale:
      // bind fails on an existing name, so the dead socket is removed first.
      unlink(path.c_str());
      break;
    case Probe::kNothing:
      break;
  }
  s.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) {
    *error = Errno("cannot create a socket");
    return false;
  }
  // The socket file is born closed to everybody else.
  const mode_t old_mask = umask(077);
  const int bound = bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(s.fd, 8) != 0) {
    *error = Errno("cannot listen at " + path);
    close(s.fd);
    s.fd = -1;
    return false;
  }
  struct stat st {};
  // Device and inode identify this socket file, so CloseListenSocket does not remove a file
  // another process put in its place.
  if (stat(path.c_str(), &st) == 0) {
    s.device = st.st_dev;
    s.inode = st.st_ino;
  }
  s.path = path;
  return true;
}

void CloseListenSocket(ListenSocket& s) {
  if (s.fd < 0) return;
  close(s.fd);
  s.fd = -1;
  struct stat st {};
  if (lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode) {
    unlink(s.path.c_str());
  }
}

ServeEnd Serve(ListenSocket& s, Driver& d, const ServeOptions& options, int wake_fd,
               int* stop_asker) {
  ServerState st;
  st.socket = &s;
  st.driver = &d;
  st.options = options;
  std::vector<pollfd> fds;
  std::vector<Connection*> polled;
  // Closes what is left; the stop request's asker goes to the caller.
  auto end = [&](ServeEnd how) {
    for (Connection& c : st.connections) {
      if (c.fd >= 0) close(c.fd);
    }
    // The asker is handed over still open, or closed here when the caller did not ask for it.
    if (st.stop_asker >= 0 && stop_asker != nullptr) {
      *stop_asker = st.stop_asker;
    } else if (st.stop_asker >= 0) {
      close(st.stop_asker);
    }
    return how;
  };
  while (true) {
    fds.clear();
    polled.clear();
    // The listening socket and wake_fd take the first two slots, so connection i is polled at
    // fds[i + 2].
    fds.push_back({s.fd, POLLIN, 0});
    fds.push_back({wake_fd, POLLIN, 0});
    std::optional<Clock::time_point> deadline = st.finish_at;
    for (Connection& c : st.connections) {
      // A waiting program is only watched for hanging up.
      fds.push_back({c.fd, static_cast<short>(c.parked ? POLLRDHUP : POLLIN), 0});
      polled.push_back(&c);
      if (DecoderMidFrame(c.decoder) && !c.parked) {
        Earliest(deadline, c.last_bytes + options.stall_timeout);
      }
      if (IdleSinceConnecting(c)) Earliest(deadline, c.connected_at + options.idle_timeout);
    }
    // With nobody connected: while a voice sounds, look again now and then;
    // once silent, the rest and the end have their times. A resting driver
    // without an end sleeps until somebody calls.
    if (st.connections.empty()) {
      // The one-second recheck is needed only when a rest or an idle exit depends on the moment
      // the sound stops.
      if (Sounding(st)) {
        st.needed_at = Clock::now();
        if (options.output != nullptr || options.exit_when_idle) {
          Earliest(deadline, st.needed_at + kSoundingRecheck);
        }
      } else {
        if (options.output != nullptr && !st.resting) {
          Earliest(deadline, st.needed_at + options.rest_after);
        }
        if (options.exit_when_idle) Earliest(deadline, st.needed_at + *options.exit_when_idle);
      }
    }
    // With no deadline, poll blocks until a connection, data or a wake arrives.
    const int timeout = deadline ? MillisecondsUntil(*deadline) : -1;
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) return end(ServeEnd::kError);
    // A wake ends serving before anything is read.
    if (ready > 0 && (fds[1].revents & POLLIN)) return end(ServeEnd::kWake);
    for (size_t i = 0; i < polled.size(); ++i) {
      Connection& c = *polled[i];
      // Skipped when it was closed earlier in this turn, for example during a promotion.
      if (c.fd < 0) continue;
      const short revents = fds[i + 2].revents;
      if (c.parked) {
        if (revents & (POLLRDHUP | POLLHUP | POLLERR)) CloseConnection(st, c);
        continue;
      }
      if (revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(st, c);
      if (st.stop || st.failed) break;
    }
    if (!st.stop && !st.failed && ready > 0 && (fds[0].revents & POLLIN)) Accept(st);
    const auto now = Clock::now();
    for (Connection& c : st.connections) {
      if (c.fd >= 0 && !c.parked && DecoderMidFrame(c.decoder) &&
          now - c.last_bytes >= options.stall_timeout) {
        DriverLogNote(d, "closed a connection that stopped in the middle of a frame");
        CloseConnection(st, c);
      } else if (c.fd >= 0 && IdleSinceConnecting(c) &&
                 now - c.connected_at >= options.idle_timeout) {
        DriverLogNote(d, "closed a connection that made no call after connecting");
        CloseConnection(st, c);
      }
    }
    // Connections closed anywhere in this turn are freed only here, after every pointer into them
    // has been used.
    st.connections.remove_if([](const Connection& c) { return c.fd < 0; });
    if (st.failed) return end(ServeEnd::kError);
    if (st.stop) return end(ServeEnd::kStopRequest);
    // Requires nobody active, because a promoted program may have started playing.
    if (st.finish_at && now >= *st.finish_at && st.active == nullptr) {
      return end(ServeEnd::kFinished);
    }
    if (!st.connections.empty()) {
      st.needed_at = now;
      continue;
    }
    if (Sounding(st)) continue;  // the top of the loop notes the time
    // Resting needs an output and a quiet span of rest_after counted from needed_at.
    if (options.output != nullptr && !st.resting && now - st.needed_at >= options.rest_after) {
      options.output->Rest();
      st.resting = true;
      DriverLogNote(d, "device closed: nothing to play and nobody connected");
    }
    // Checked after the rest step, so a resting driver can still end when idle.
    if (options.exit_when_idle && now - st.needed_at >= *options.exit_when_idle &&
        !ConnectionWaiting(s.fd)) {
      DriverLogNote(d, "ended: idle");
      return end(ServeEnd::kIdle);
    }
  }
}

}  // namespace sounddrv
