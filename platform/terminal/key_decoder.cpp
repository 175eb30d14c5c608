#include "platform/terminal/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace platform::terminal {

namespace {

constexpr uint8_t kEscByte = 0x1B;
// The marks a terminal in bracketed-paste mode puts around pasted text.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A control sequence longer than this is noise, not a key.
constexpr size_t kMaxSequence = 64;

enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

// The scan codes of one PC key: alone, with Shift, with Ctrl, with Alt.
struct PcKey {
  uint8_t normal, shift, ctrl, alt;
};

constexpr PcKey kUp{0x48, 0x48, 0x8D, 0x98};
constexpr PcKey kDown{0x50, 0x50, 0x91, 0xA0};
constexpr PcKey kLeft{0x4B, 0x4B, 0x73, 0x9B};
constexpr PcKey kRight{0x4D, 0x4D, 0x74, 0x9D};
constexpr PcKey kHome{0x47, 0x47, 0x77, 0x97};
constexpr PcKey kEnd{0x4F, 0x4F, 0x75, 0x9F};
constexpr PcKey kPgUp{0x49, 0x49, 0x84, 0x99};
constexpr PcKey kPgDn{0x51, 0x51, 0x76, 0xA1};
constexpr PcKey kIns{0x52, 0x52, 0x92, 0xA2};
constexpr PcKey kDel{0x53, 0x53, 0x93, 0xA3};
constexpr PcKey kNoKey{0, 0, 0, 0};

constexpr PcKey FunctionKey(int n) {
  if (n == 11) return {0x85, 0x87, 0x89, 0x8B};
  if (n == 12) return {0x86, 0x88, 0x8A, 0x8C};
  const auto i = static_cast<uint8_t>(n - 1);
  return {static_cast<uint8_t>(0x3B + i), static_cast<uint8_t>(0x54 + i),
          static_cast<uint8_t>(0x5E + i), static_cast<uint8_t>(0x68 + i)};
}

// Scan codes of the US keyboard's letter keys, a to z.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// xterm's modifier parameter: 1 plus a bit set (shift 1, alt 2, ctrl 4, meta 8).
unsigned ModifiersFromParam(int param) {
  if (param < 2) return 0;
  const unsigned bits = static_cast<unsigned>(param - 1);
  unsigned mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & (2 | 8)) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

class Emitter {
 public:
  // paste: the number of the paste the keys belong to; 0 for typed keys.
  explicit Emitter(std::vector<InputEvent>& out, uint32_t paste = 0) : out_(out), paste_(paste) {}

  void Key(uint8_t ch, uint8_t scan) {
    InputEvent e;
    e.type = InputEvent::Type::kKey;
    e.key = {ch, scan};
    e.pasted = paste_ != 0;
    e.paste = paste_;
    out_.push_back(e);
  }
  void Extended(const PcKey& key, unsigned mods) {
    if (key.normal == 0) return;
    uint8_t scan = key.normal;
    if (mods & kAlt) {
      scan = key.alt;
    } else if (mods & kCtrl) {
      scan = key.ctrl;
    } else if (mods & kShift) {
      scan = key.shift;
    }
    Key(0, scan);
  }
  void Esc() { Key(27, 0x01); }
  void Mouse(const MouseReport& report) {
    InputEvent e;
    e.type = InputEvent::Type::kMouse;
    e.mouse = report;
    out_.push_back(e);
  }

  // A plain character from the terminal, as the PC keyboard delivers it.
  void Ascii(uint8_t c) {
    if (c == 0x7F || c == 0x08) return Key(8, 0x0E);  // the Backspace key
    if (c == 0) return Key(0, 0x03);                  // Ctrl-@
    uint8_t scan = 0;
    if (c >= 'a' && c <= 'z') scan = kLetterScan[c - 'a'];
    if (c >= 'A' && c <= 'Z') scan = kLetterScan[c - 'A'];
    if (c >= 1 && c <= 26) scan = kLetterScan[c - 1];
    if (c >= '1' && c <= '9') scan = static_cast<uint8_t>(c - '1' + 0x02);
    if (c == '0') scan = 0x0B;
    if (c == 13 || c == 10) scan = 0x1C;
    if (c == 9) scan = 0x0F;
    if (c == 27) scan = 0x01;
    if (c == ' ') scan = 0x39;
    Key(c, scan);
  }

  // Alt with a character key: the PC gives 0 and the key's scan code.
  bool AltCharacter(char32_t c) {
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c >= 'a' && c <= 'z') {
      Key(0, kLetterScan[c - 'a']);
      return true;
    }
    if (c >= '1' && c <= '9') {
      Key(0, static_cast<uint8_t>(0x78 + (c - '1')));
      return true;
    }
    static constexpr std::array<std::pair<char, uint8_t>, 12> kAltPunct = {{{'0', 0x81},
                                                                            {'-', 0x82},
                                                                            {'=', 0x83},
                                                                            {'[', 0x1A},
                                                                            {']', 0x1B},
                                                                            {';', 0x27},
                                                                            {'\'', 0x28},
                                                                            {'`', 0x29},
                                                                            {'\\', 0x2B},
                                                                            {',', 0x33},
                                                                            {'.', 0x34},
                                                                            {'/', 0x35}}};
    for (const auto& [ch, scan] : kAltPunct) {
      if (c == static_cast<char32_t>(ch)) {
        Key(0, scan);
        return true;
      }
    }
    return false;
  }

  // A typed character beyond ASCII: its code page 437 byte where there is one.
  // Glyphs of the control range (an arrow is Esc's glyph) are not typed as
  // their bytes; like characters the PC lacks, they are untypable.
  void Text(char32_t c) {
    if (c < 0x80) return Ascii(static_cast<uint8_t>(c));
    const int byte = UnicodeToCp437(c);
    if (byte >= 0x80) return Key(static_cast<uint8_t>(byte), 0);
    Key(0, kScanUntypable);
  }

  // A key reported as a code point with modifiers (CSI u, modifyOtherKeys).
  void CodePoint(char32_t c, unsigned mods) {
    switch (c) {
      case 13:
        if (mods & kAlt) return Key(0, 0x1C);
        return Key((mods & kCtrl) ? 10 : 13, 0x1C);
      case 9:
        if (mods & kAlt) return Key(0, 0xA5);
        if (mods & kCtrl) return Key(0, 0x94);
        if (mods & kShift) return Key(0, 0x0F);
        return Key(9, 0x0F);
      case 27:
        return (mods & kAlt) ? Key(0, 0x01) : Esc();
      case 8:
      case 127:
        if (mods & kAlt) return Key(0, 0x0E);
        return Key((mods & kCtrl) ? 127 : 8, 0x0E);
      default:
        break;
    }
    if (mods & kAlt) {
      AltCharacter(c);
      return;
    }
    if (mods & kCtrl) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return Ascii(static_cast<uint8_t>(c & 0x1F));
      }
      if (c == '@' || c == ' ' || c == '2') return Key(0, 0x03);
      if (c >= '[' && c <= '_') return Ascii(static_cast<uint8_t>(c & 0x1F));
      return;
    }
    Text(c);
  }

 private:
  std::vector<InputEvent>& out_;
  uint32_t paste_;
};

// Parameters of a control sequence: numbers separated by ';' (sub-parameters
// after ':' are skipped).
struct Csi {
  char prefix = 0;  // one of < = > ? or 0
  std::vector<int> params;
  char final = 0;
  int Param(size_t i) const { return i < params.size() ? params[i] : 0; }
};

void ParseParams(std::string_view body, Csi& csi) {
  int value = 0;
  bool sub = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (!sub && value < 100000) value = value * 10 + (c - '0');
    } else if (c == ':') {
      sub = true;
    } else if (c == ';') {
      csi.params.push_back(value);
      value = 0;
      sub = false;
    }
  }
  csi.params.push_back(value);
}

uint16_t ButtonMask(int low_bits) {
  switch (low_bits) {
    case 0:
      return 1;  // left
    case 1:
      return 4;  // middle
    case 2:
      return 2;  // right
    default:
      return 0;
  }
}

// Button byte of an xterm mouse report (SGR or the old X10 form).
void MouseFromButtonByte(int b, bool release, int col, int row, Emitter& emit) {
  if (b & 128) return;  // buttons 8 and up have no place on the PC mouse
  MouseReport r;
  r.col = col < 1 ? 1 : col;
  r.row = row < 1 ? 1 : row;
  const int low = b & 3;
  if (b & 64) {
    if (release || low > 1) return;  // horizontal wheels mean nothing here
    r.kind = low == 0 ? MouseReport::Kind::kWheelUp : MouseReport::Kind::kWheelDown;
  } else if (b & 32) {
    r.kind = MouseReport::Kind::kMotion;
    r.button = ButtonMask(low);
  } else if (release || low == 3) {
    r.kind = MouseReport::Kind::kRelease;
    r.button = low == 3 ? 7 : ButtonMask(low);
  } else {
    r.kind = MouseReport::Kind::kPress;
    r.button = ButtonMask(low);
  }
  emit.Mouse(r);
}

// The key numbered n in "CSI n ~". Shifted function keys come as further
// numbers, which rxvt counts from 23 and the VT220 family from 25.
PcKey TildeKey(int n, TermFlavour flavour, unsigned& mods) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return FunctionKey(n - 10);
  if (n >= 17 && n <= 21) return FunctionKey(n - 11);
  static constexpr std::array<int, 10> kShiftedRxvt = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  static constexpr std::array<int, 8> kShiftedVt220 = {25, 26, 28, 29, 31, 32, 33, 34};
  if (flavour == TermFlavour::kRxvt) {
    for (size_t i = 0; i < kShiftedRxvt.size(); ++i) {
      if (kShiftedRxvt[i] == n) {
        mods |= kShift;
        return FunctionKey(static_cast<int>(i) + 1);
      }
    }
    return kNoKey;
  }
  if (n == 23) return FunctionKey(11);
  if (n == 24) return FunctionKey(12);
  for (size_t i = 0; i < kShiftedVt220.size(); ++i) {
    if (kShiftedVt220[i] == n) {
      mods |= kShift;
      return FunctionKey(static_cast<int>(i) + 1);
    }
  }
  return kNoKey;
}

// Keys whose sequence ends in a letter: CSI and SS3 share them.
PcKey LetterKey(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return FunctionKey(1);
    case 'Q':
      return FunctionKey(2);
    case 'R':
      return FunctionKey(3);
    case 'S':
      return FunctionKey(4);
    default:
      break;
  }
  return kNoKey;
}

void InterpretCsi(const Csi& csi, unsigned mods, TermFlavour flavour, Emitter& emit) {
  if (csi.prefix == '<') {
    if ((csi.final == 'M' || csi.final == 'm') && csi.params.size() >= 3) {
      MouseFromButtonByte(csi.Param(0), csi.final == 'm', csi.Param(1), csi.Param(2), emit);
    }
    return;
  }
  if (csi.prefix != 0) return;
  const char f = csi.final;
  if (f == '~' && csi.Param(0) == 27 && csi.params.size() >= 3) {
    return emit.CodePoint(static_cast<char32_t>(csi.Param(2)),
                          mods | ModifiersFromParam(csi.Param(1)));
  }
  if (f == 'u') {
    return emit.CodePoint(static_cast<char32_t>(csi.Param(0)),
                          mods | ModifiersFromParam(csi.Param(1)));
  }
  mods |= ModifiersFromParam(csi.Param(1));
  if (f == 'Z') return emit.Key(0, 0x0F);  // Shift-Tab
  if (f >= 'a' && f <= 'd') {              // rxvt's shifted arrows
    return emit.Extended(LetterKey(static_cast<char>(f - 'a' + 'A')), mods | kShift);
  }
  if (f == '~' || f == '^' || f == '$' || f == '@') {
    if (f == '^' || f == '@') mods |= kCtrl;  // rxvt marks modifiers by the last byte
    if (f == '$' || f == '@') mods |= kShift;
    const PcKey key = TildeKey(csi.Param(0), flavour, mods);
    return emit.Extended(key, mods);
  }
  emit.Extended(LetterKey(f), mods);
}

void InterpretSs3(char final, unsigned mods, Emitter& emit) {
  if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl arrows
    return emit.Extended(LetterKey(static_cast<char>(final - 'a' + 'A')), mods | kCtrl);
  }
  if (final == 'M') return emit.Ascii(13);  // keypad Enter
  if (final == 'X') return emit.Ascii('=');
  if (final >= 'j' && final <= 'y') {  // the keypad in application mode
    static constexpr char kKeypad[] = "*+,-./0123456789";
    return emit.Ascii(static_cast<uint8_t>(kKeypad[final - 'j']));
  }
  emit.Extended(LetterKey(final), mods);
}

bool IsFinalByte(uint8_t c) {
  return (c >= 0x40 && c <= 0x7E) || c == '$';  // rxvt ends shifted keys with '$'
}

// "CSI" at s[0..start), parameters from start on. Returns the bytes used or 0.
size_t DecodeCsi(std::string_view s, size_t start, unsigned mods, bool final, TermFlavour flavour,
                 Emitter& emit) {
  // The Linux console: ESC [ [ A..E for F1..F5.
  if (start < s.size() && s[start] == '[') {
    if (start + 1 >= s.size()) return final ? s.size() : 0;
    const char k = s[start + 1];
    if (k >= 'A' && k <= 'E') {
      emit.Extended(FunctionKey(k - 'A' + 1), mods);
      return start + 2;
    }
    return start + 1;
  }
  Csi csi;
  size_t i = start;
  if (i < s.size() && (s[i] == '<' || s[i] == '=' || s[i] == '>' || s[i] == '?')) {
    csi.prefix = s[i++];
  }
  const size_t body = i;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x20 || c > 0x7E) return i;  // broken off: drop what came so far
    if (IsFinalByte(c)) break;
    if (i - start > kMaxSequence) return i;
    ++i;
  }
  if (i >= s.size()) {
    if (!final) return 0;
    // Alt-[ arrives as ESC [ and then nothing more.
    if (start == s.size() && mods == 0) emit.Key(0, 0x1A);
    return s.size();
  }
  csi.final = s[i];
  ParseParams(s.substr(body, i - body), csi);
  size_t used = i + 1;
  if (csi.final == 'M' && csi.prefix == 0 && i == body) {
    // The old X10 report: three bytes follow, each 32 more than its value.
    if (used + 3 > s.size()) return final ? s.size() : 0;
    const int b = static_cast<uint8_t>(s[used]) - 32;
    const int col = static_cast<uint8_t>(s[used + 1]) - 32;
    const int row = static_cast<uint8_t>(s[used + 2]) - 32;
    MouseFromButtonByte(b, false, col, row, emit);
    return used + 3;
  }
  InterpretCsi(csi, mods, flavour, emit);
  return used;
}

size_t DecodeSs3(std::string_view s, size_t start, unsigned mods, bool final, Emitter& emit) {
  size_t i = start;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    if (i - start > kMaxSequence) return i;
    ++i;
  }
  if (i >= s.size()) {
    if (!final) return 0;
    if (start == s.size() && mods == 0) emit.Key(0, 0x18);  // Alt-O
    return s.size();
  }
  const auto c = static_cast<uint8_t>(s[i]);
  if (c < 0x40 || c > 0x7E) return i;
  Csi csi;
  ParseParams(s.substr(start, i - start), csi);
  InterpretSs3(static_cast<char>(c), mods | ModifiersFromParam(csi.params.back()), emit);
  return i + 1;
}

// One UTF-8 character; returns the bytes used or 0 when it is cut off.
size_t DecodeUtf8(std::string_view s, bool final, Emitter& emit) {
  const auto lead = static_cast<uint8_t>(s[0]);
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 1;  // not a lead byte: a terminal in another encoding; dropped
  }
  for (size_t k = 1; k < len; ++k) {
    if (k >= s.size()) return final ? s.size() : 0;
    const auto c = static_cast<uint8_t>(s[k]);
    if ((c & 0xC0) != 0x80) return k;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp >= min && cp <= 0x10FFFF) emit.Text(cp);
  return len;
}

size_t DecodeEscape(std::string_view s, bool final, TermFlavour flavour, Emitter& emit) {
  if (s.size() < 2) {
    if (!final) return 0;
    emit.Esc();
    return 1;
  }
  const auto b1 = static_cast<uint8_t>(s[1]);
  if (b1 == '[') return DecodeCsi(s, 2, 0, final, flavour, emit);
  if (b1 == 'O') return DecodeSs3(s, 2, 0, final, emit);
  if (b1 == kEscByte) {
    // ESC ESC [ ... is Alt with a key (rxvt, and xterm without modifier codes).
    if (s.size() < 3) {
      if (!final) return 0;
      emit.Esc();
      return 1;
    }
    if (s[2] == '[') return DecodeCsi(s, 3, kAlt, final, flavour, emit);
    if (s[2] == 'O') return DecodeSs3(s, 3, kAlt, final, emit);
    emit.Esc();
    return 1;
  }
  if (b1 >= 0x20 && b1 < 0x7F) {
    emit.AltCharacter(b1);
    return 2;
  }
  if (b1 == 0x7F || b1 == 0x08) {
    emit.Key(0, 0x0E);  // Alt-Backspace
    return 2;
  }
  if (b1 == 13) {
    emit.Key(0, 0x1C);
    return 2;
  }
  if (b1 == 9) {
    emit.Key(0, 0xA5);
    return 2;
  }
  emit.Esc();
  return 1;
}

}  // namespace

TermFlavour FlavourFromTerm(std::string_view term) {
  if (term.starts_with("rxvt")) return TermFlavour::kRxvt;
  if (term == "linux" || term.starts_with("linux-")) return TermFlavour::kLinuxConsole;
  return TermFlavour::kXterm;
}

size_t KeyDecoder::DecodePaste(std::string_view s, bool final, std::vector<InputEvent>& out) {
  Emitter emit(out, pastes_);
  const auto b = static_cast<uint8_t>(s[0]);
  if (b == kEscByte) {
    if (s.starts_with(kPasteEnd)) {
      in_paste_ = false;
      return kPasteEnd.size();
    }
    if (kPasteEnd.starts_with(s) && !final) return 0;  // the end mark, cut off
    return 1;
  }
  // Line ends, tabs and other controls would act as keys (Enter, Tab, Esc):
  // pasted text brings only its characters.
  if (b < 0x20 || b == 0x7F) return 1;
  if (b >= 0x80) return DecodeUtf8(s, final, emit);
  emit.Ascii(b);
  return 1;
}

void KeyDecoder::Decode(bool final, std::vector<InputEvent>& out) {
  Emitter emit(out);
  size_t pos = 0;
  while (pos < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(pos);
    const auto b = static_cast<uint8_t>(rest[0]);
    size_t used = 1;
    if (in_paste_) {
      used = DecodePaste(rest, final, out);
    } else if (rest.starts_with(kPasteStart)) {
      in_paste_ = true;
      ++pastes_;
      used = kPasteStart.size();
    } else if (b == kEscByte) {
      used = DecodeEscape(rest, final, flavour_, emit);
    } else if (b >= 0x80) {
      used = DecodeUtf8(rest, final, emit);
    } else {
      emit.Ascii(b);
    }
    if (used == 0) break;  // cut off: wait for the rest
    pos += used;
  }
  pending_.erase(0, pos);
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  pending_.append(bytes);
  Decode(false, out);
}

void KeyDecoder::Expire(std::vector<InputEvent>& out) {
  Decode(true, out);
  pending_.clear();
}

void KeyDecoder::EndPaste(std::vector<InputEvent>& out) {
  if (!in_paste_) return;
  Decode(true, out);
  pending_.clear();
  in_paste_ = false;
}

}  // namespace platform::terminal
