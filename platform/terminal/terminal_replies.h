#pragma once
// What the terminal says of itself: the queries for its graphics and colours,
// and a parser that takes its answers out of the bytes it sends, so that no
// answer is ever read as a key. The primary device attributes go last: every
// terminal answers them, and in the order asked, so their answer ends the
// wait.

#include <optional>
#include <string>
#include <string_view>

namespace platform::terminal {

// The kitty graphics query (a one-pixel image that is only checked, never
// shown), the "RGB" terminal capability (XTGETTCAP) and the primary device
// attributes, in one write.
inline constexpr std::string_view kAbilityQueries =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1bP+q524742\x1b\\"
    "\x1b[c";

// Under a terminal multiplexer only what it answers itself: it would take
// the graphics query's ESC _ string for a title or a command of its own.
inline constexpr std::string_view kMultiplexerQueries =
    "\x1bP+q524742\x1b\\"
    "\x1b[c";

// The queries for the terminal the environment describes: the multiplexers
// set TMUX or STY, and TERM screen... or tmux... inside them.
std::string_view AbilityQueriesFor(const char* tmux, const char* sty, const char* term);

struct TerminalAbilities {
  bool answered = false;  // the device attributes came back
  bool sixels = false;    // they list sixel graphics (4)
  bool kitty = false;     // the graphics query was answered OK
  // Whether it shows 24-bit colour, when it said (the RGB capability).
  std::optional<bool> truecolour;
};

class ReplyParser {
 public:
  // Takes bytes the terminal sent; the answers are taken out and anything
  // else (keys typed meanwhile) is added to *other in its order. A sequence
  // cut off at the end waits for the next bytes.
  void Feed(std::string_view bytes, std::string* other);
  // Gives up waiting: a cut-off sequence goes to *other.
  void Finish(std::string* other);
  // A sequence is cut off at the end, waiting for the next bytes.
  bool Holding() const { return !pending_.empty(); }
  // The device attributes have come: every answer asked before them too.
  bool Done() const { return abilities_.answered; }
  const TerminalAbilities& Abilities() const { return abilities_; }

 private:
  // How a sequence at the start of pending_ reads.
  enum class Match { kAnswer, kOther, kIncomplete };
  Match Take(size_t* length);
  void Answer(std::string_view sequence);

  std::string pending_;
  TerminalAbilities abilities_;
};

}  // namespace platform::terminal
