/*
 * The text form of an instrument bank is parsed here into a BankDescription, one line at a time.
 * ParseBankText strips '#' comments, splits each line into words and dispatches on the first word.
 * An instrument line closes the open Block and opens a new one, while modulator, carrier and
 * waveforms lines fill that Block's 28 values through ParsePairs and ParseValue. Every error is
 * thrown as a Failure and caught once in ParseBankText, which prefixes line_number. Finish
 * requires all three lines before a block joins the bank.
 */
#include "tools/bank_text.h"

#include <array>
#include <charconv>
#include <sstream>
#include <vector>

namespace tools {

namespace {

// The fields of one operator, in the order the timbre stores them, with the
// largest value each register field holds.
struct FieldInfo {
  const char* name;
  int max;
};
// The table's order sets the value index: the modulator fills 0 to 12 and the carrier 13 to 25,
// which puts the waveforms at 26 and 27.
constexpr std::array<FieldInfo, 13> kOperatorFields = {{{"ksl", 3},
                                                        {"multiple", 15},
                                                        {"feedback", 7},
                                                        {"attack", 15},
                                                        {"sustain_level", 15},
                                                        {"sustain", 1},
                                                        {"decay", 15},
                                                        {"release", 15},
                                                        {"level", 63},
                                                        {"am", 1},
                                                        {"vib", 1},
                                                        {"ksr", 1},
                                                        {"fm", 1}}};
// These indices must match the positions of "feedback" and "fm" in the table above.
constexpr int kFeedbackField = 2;
constexpr int kFmField = 12;
constexpr int kModulatorWaveform = 26;
constexpr int kCarrierWaveform = 27;

// Thrown to abandon the parse at once; only ParseBankText catches it.
struct Failure {
  std::string message;
};

// Splits on whitespace, so a blank line gives no words and a trailing '\r' disappears.
std::vector<std::string> Words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The whole text must be digits in range. For example, "4" for ksl (max 3), "12x", "-1" or an
// empty value each throw.
int ParseValue(const std::string& field, std::string_view text, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) {
    throw Failure{field + " must be a whole number from 0 to " + std::to_string(max) + ", not '" +
                  std::string(text) + "'"};
  }
  return value;
}

// "name=value" pairs against a table of allowed names; each at most once.
template <size_t N>
std::array<std::optional<int>, N> ParsePairs(const std::vector<std::string>& words,
                                             const std::array<FieldInfo, N>& fields) {
  std::array<std::optional<int>, N> values;
  // The loop starts at word 1, skipping the line's keyword. Names match exactly, so "KSL=1" is
  // unknown, and "=5" has an empty name.
  for (size_t w = 1; w < words.size(); ++w) {
    const std::string& word = words[w];
    const size_t eq = word.find('=');
    if (eq == std::string::npos) throw Failure{"expected name=value, not '" + word + "'"};
    const std::string name = word.substr(0, eq);
    size_t i = 0;
    while (i < N && name != fields[i].name) ++i;
    if (i == N) throw Failure{"unknown field '" + name + "' on the " + words[0] + " line"};
    if (values[i]) throw Failure{"field '" + name + "' given twice"};
    values[i] = ParseValue(name, std::string_view(word).substr(eq + 1), fields[i].max);
  }
  return values;
}

// Rejects spaces, control characters and every byte above '~'. A signed char of 0x80 or more is
// negative, so it fails the first test too.
bool AsciiName(const std::string& name) {
  for (char c : name) {
    if (c <= ' ' || c > '~') return false;
  }
  return !name.empty() && name.size() <= 9;
}

// Case is folded for ASCII letters only, so "Piano" and "PIANO" clash.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// One instrument while its block is read: which lines it has had so far.
struct Block {
  BankInstrument instrument;
  // The number of the instrument line, used when Finish reports a missing line.
  int line = 0;
  bool modulator = false, carrier = false, waveforms = false;
};

void Finish(const Block& block) {
  // Checks in file order and reports only the first missing line.
  const char* missing = !block.modulator   ? "modulator"
                        : !block.carrier   ? "carrier"
                        : !block.waveforms ? "waveforms"
                                           : nullptr;
  if (missing) {
    throw Failure{"instrument " + block.instrument.name + " has no " + missing + " line"};
  }
}

void OperatorLine(const std::vector<std::string>& words, bool carrier, Block& block) {
  const auto values = ParsePairs(words, kOperatorFields);
  for (size_t i = 0; i < values.size(); ++i) {
    // Only the carrier may omit feedback and fm; an omitted field is stored as 0.
    const bool optional = carrier && (i == kFeedbackField || i == kFmField);
    if (!values[i] && !optional) {
      throw Failure{std::string("the ") + words[0] + " line lacks " + kOperatorFields[i].name};
    }
    // The carrier is offset by 13; for example its level (field 8) lands at index 21.
    block.instrument.values[(carrier ? 13 : 0) + i] = static_cast<int8_t>(values[i].value_or(0));
  }
}

void WaveformLine(const std::vector<std::string>& words, Block& block) {
  constexpr std::array<FieldInfo, 2> kWaveforms = {{{"modulator", 3}, {"carrier", 3}}};
  const auto values = ParsePairs(words, kWaveforms);
  // ParsePairs already rejects other names and repeats, so this only demands that both are
  // present.
  if (!values[0] || !values[1]) throw Failure{"waveforms needs modulator= and carrier="};
  block.instrument.values[kModulatorWaveform] = static_cast<int8_t>(*values[0]);
  block.instrument.values[kCarrierWaveform] = static_cast<int8_t>(*values[1]);
}

}  // namespace

std::optional<BankDescription> ParseBankText(std::string_view text, std::string* error) {
  BankDescription bank;
  std::optional<Block> block;
  int line_number = 0;
  try {
    // Sets line_number to the block's own line, so a missing-line error points at the instrument
    // line rather than the line that closed the block.
    auto finish = [&] {
      if (!block) return;
      line_number = block->line;
      Finish(*block);
      bank.instruments.push_back(block->instrument);
      block.reset();
    };
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      // A final line without '\n' makes at pass the text's size, ending the loop; a trailing '\n'
      // adds no empty line.
      at = end + 1;
      ++line_number;
      // With no '#', find returns npos and the whole line is kept.
      line = line.substr(0, line.find('#'));
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      const std::string& key = words[0];
      if (key == "instrument") {
        // finish() overwrites line_number, so it is put back for errors about this instrument
        // line.
        const int here = line_number;
        finish();
        line_number = here;
        if (words.size() != 2 || !AsciiName(words[1])) {
          throw Failure{"instrument needs one name of 1 to 9 plain characters"};
        }
        // The open block was just finished, so it is included in this duplicate check.
        for (const BankInstrument& other : bank.instruments) {
          if (SameName(other.name, words[1])) {
            throw Failure{"instrument " + words[1] + " is already in the bank"};
          }
        }
        block = Block{};
        block->instrument.name = words[1];
        block->line = line_number;
        continue;
      }
      if (!block) throw Failure{"'" + key + "' outside an instrument block"};
      // Points at the flag for this kind of line, so a repeat of the same kind is rejected below.
      bool* seen = key == "modulator"   ? &block->modulator
                   : key == "carrier"   ? &block->carrier
                   : key == "waveforms" ? &block->waveforms
                                        : nullptr;
      if (!seen) throw Failure{"unknown line '" + key + "'"};
      if (*seen) throw Failure{"a second " + key + " line for " + block->instrument.name};
      *seen = true;
      if (key == "waveforms") {
        WaveformLine(words, *block);
      } else {
        OperatorLine(words, key == "carrier", *block);
      }
    }
    // Closes the last block when the text runs out.
    finish();
  } catch (const Failure& failure) {
    // A null error pointer only suppresses the message.
    if (error) *error = "line " + std::to_string(line_number) + ": " + failure.message;
    return std::nullopt;
  }
  if (bank.instruments.empty()) {
    if (error) *error = "line " + std::to_string(line_number) + ": no instrument in the bank";
    return std::nullopt;
  }
  return bank;
}

}  // namespace tools
