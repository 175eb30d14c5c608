#include "catalogue/printer_json.h"

#include <algorithm>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <set>

#include "catalogue/catalogue_edit.h"
#include "catalogue/printer_words.h"
#include "platform/cp437.h"

namespace catalogue {

namespace {

using Json = nlohmann::json;

// The deepest container of a listing: the "bytes" of a code, at depth 4.
constexpr int kDeepestContainer = 4;
// Values (and ends of containers) one printer of a listing holds at most:
// six fields, the codes and for each code three fields and twenty bytes.
constexpr int kMostValuesPerPrinter = 200;

std::string TypeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "true or false";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      // What was given, so that 66.0 or 1e26 shows why it is no whole number.
      return EchoedValue(v.dump());
  }
}

std::string Wanted(std::string_view wanted, const Json& v) {
  return std::string(wanted) + " is wanted, not " + TypeName(v);
}

// The whole number a JSON number holds, clamped to int64; nullopt for a
// number with a fraction or an exponent that makes it no integer.
std::optional<int64_t> IntegerOf(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    return static_cast<int64_t>(std::min<uint64_t>(u, std::numeric_limits<int64_t>::max()));
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// "line L, column C, near "…"" for the byte (counted from 1) where reading
// stopped, or where the text ends too soon.
std::string WhereInText(std::string_view text, size_t byte, bool near) {
  const size_t at = std::min(std::max<size_t>(byte, 1) - 1, text.size());
  const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + from, '\n'));
  std::string where = "line " + std::to_string(line) + ", column " + std::to_string(at - from + 1);
  if (at >= text.size()) return where + (near ? ": the text ends too soon" : "");
  if (!near) return where;
  // The last few characters read, the one it stopped at included.
  constexpr size_t kShown = 12;
  const size_t shownFrom = at - std::min(at - from, kShown);
  return where + ", near \"" + EchoedValue(text.substr(shownFrom, at - shownFrom + 1)) + "\"";
}

// The text read once without building anything, its sizes bounded as it is
// read: nesting, printers, values per printer and fields given twice. Only
// a text that passes is built into values; the building is then linear, and
// a refusal names what it found in words of its own.
class BoundedReading : public nlohmann::json_sax<Json> {
 public:
  explicit BoundedReading(std::string_view text) : text_(text) {}

  const std::string& Refusal() const { return refusal_; }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    keys_.emplace_back();
    return Open();
  }
  bool key(string_t& key) override {
    // A field given twice would be taken once, silently.
    if (!keys_.back().insert(key).second) {
      return Refuse("printer " + std::to_string(printers_) + ": field \"" + EchoedValue(key) +
                    "\" given twice");
    }
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    return Close();
  }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    // A number beyond a double's range is refused by the reader as a
    // number, not as a syntax error.
    constexpr int kNumberOverflow = 406;
    if (e.id == kNumberOverflow) {
      // Where the number starts: the position is that of its last character.
      const size_t start = position >= token.size() ? position - token.size() + 1 : position;
      return Refuse(WhereInText(text_, start, false) + ": the number " + EchoedValue(token) +
                    " is too large to read");
    }
    return Refuse("not JSON: " + WhereInText(text_, position, true));
  }

 private:
  // A container starts: counted as a printer when it is an element of the
  // outermost array.
  bool Open() {
    if (open_ > kDeepestContainer) {
      return Refuse("printer " + std::to_string(printers_) + ": nested deeper than a listing is");
    }
    if (open_ == 1 && !NextPrinter()) return false;
    ++open_;
    return true;
  }
  bool Close() {
    --open_;
    return Counted();
  }
  bool Value() {
    if (open_ == 1 && !NextPrinter()) return false;
    return Counted();
  }
  bool NextPrinter() {
    values_ = 0;
    if (++printers_ > kMostPrinters) {
      return Refuse("more printers than a catalogue holds (" + std::to_string(kMostPrinters) + ")");
    }
    return true;
  }
  bool Counted() {
    if (open_ >= 1 && ++values_ > kMostValuesPerPrinter) {
      return Refuse("printer " + std::to_string(printers_) + " holds more than a printer does");
    }
    return true;
  }
  bool Refuse(std::string why) {
    refusal_ = std::move(why);
    return false;
  }

  std::string_view text_;
  int open_ = 0;  // containers open around the next value
  int printers_ = 0;
  int values_ = 0;
  std::vector<std::set<std::string>> keys_;
  std::string refusal_;
};

class PrinterReader {
 public:
  PrinterReader(const Json& element, size_t index) : element_(element) {
    label_ = "printer " + std::to_string(index + 1);
    // The name, when it is one, tells the user which printer is meant.
    if (!element.is_object()) return;
    const auto name = element.find("name");
    std::string bytes;
    std::string ignored;
    if (name != element.end() && name->is_string() &&
        platform::Utf8ToCp437(name->get<std::string>(), &bytes, &ignored) &&
        !EscapedText(bytes).empty()) {
      label_ += " (\"" + EchoedValue(EscapedText(bytes)) + "\")";
    }
  }

  bool Read(ImportedPrinter* out, std::string* error) {
    out->label = label_;
    if (!element_.is_object()) return Fail("", Wanted("an object", element_), error);
    static const std::set<std::string> kFields = {"record",       "name", "default",
                                                  "linesPerPage", "port", "codes"};
    for (const auto& [key, value] : element_.items()) {
      if (!kFields.contains(key)) {
        return Fail("", "unknown field \"" + EchoedValue(key) + "\"", error);
      }
    }
    for (const char* field : {"name", "default", "linesPerPage", "port", "codes"}) {
      if (!element_.contains(field)) {
        return Fail("", "missing field \"" + std::string(field) + "\"", error);
      }
    }
    const Json& record = element_.value("record", Json(0));
    if (!record.is_number_integer()) return Fail("record", Wanted("a whole number", record), error);
    PrinterChange& f = out->fields;
    std::string why;
    std::string cp437;
    const Json& name = element_["name"];
    if (!name.is_string()) return Fail("name", Wanted("a string", name), error);
    f.name.emplace();
    if (!platform::Utf8ToCp437(name.get<std::string>(), &cp437, &why) ||
        !CheckName(cp437, &*f.name, &why)) {
      return Fail("name", why, error);
    }
    const Json& isDefault = element_["default"];
    if (!isDefault.is_boolean()) return Fail("default", Wanted("true or false", isDefault), error);
    out->isDefault = isDefault.get<bool>();
    const Json& lines = element_["linesPerPage"];
    const std::optional<int64_t> linesValue = IntegerOf(lines);
    const std::string linesWanted = "a whole number from 0 to " + std::to_string(kMostLinesPerPage);
    if (!linesValue) return Fail("linesPerPage", Wanted(linesWanted, lines), error);
    f.linesPerPage.emplace();
    if (!CheckLinesPerPage(*linesValue, &*f.linesPerPage, &why)) {
      // As written: a number beyond 64 bits was held clamped.
      return Fail("linesPerPage",
                  EchoedValue(lines.dump()) + " is not a number from 0 to " +
                      std::to_string(kMostLinesPerPage),
                  error);
    }
    const Json& port = element_["port"];
    if (!port.is_string()) return Fail("port", Wanted("a string", port), error);
    f.port = PortOfWord(port.get<std::string>());
    if (!f.port) {
      return Fail("port",
                  "\"" + EchoedValue(port.get<std::string>()) +
                      "\" names no port (Lpt1, Lpt2, Generic or #N)",
                  error);
    }
    return ReadCodes(element_["codes"], &f, error);
  }

 private:
  bool Fail(std::string_view field, const std::string& why, std::string* error) const {
    *error = label_ + ": " + (field.empty() ? "" : std::string(field) + ": ") + why;
    return false;
  }

  bool ReadCodes(const Json& codes, PrinterChange* f, std::string* error) {
    if (!codes.is_array()) return Fail("codes", Wanted("an array", codes), error);
    static const std::set<std::string> kFields = {"code", "notation", "text", "bytes"};
    for (const Json& code : codes) {
      if (!code.is_object()) return Fail("codes", Wanted("an object for each code", code), error);
      for (const auto& [key, value] : code.items()) {
        if (!kFields.contains(key)) {
          return Fail("codes", "unknown field \"" + EchoedValue(key) + "\" in a code", error);
        }
      }
      for (const char* field : {"code", "notation", "text"}) {
        if (!code.contains(field)) {
          return Fail("codes", "missing field \"" + std::string(field) + "\" in a code", error);
        }
      }
      const Json& label = code["code"];
      if (!label.is_string()) return Fail("codes: code", Wanted("a string", label), error);
      const int slot = CodeSlotOfName(label.get<std::string>());
      if (slot == 0) {
        return Fail("codes",
                    "\"" + EchoedValue(label.get<std::string>()) +
                        "\" is no code (Before Report, After Report, Start Bold, "
                        "End Bold, Start Underline, End Underline)",
                    error);
      }
      const std::string field = "codes: " + label.get<std::string>();
      auto& slotCode = f->codes[static_cast<size_t>(slot - 1)];
      if (slotCode) return Fail(field, "given twice", error);
      if (!ReadCode(code, field, &slotCode, error)) return false;
    }
    for (int slot = 1; slot <= kCodeSlots; ++slot) {
      if (!f->codes[static_cast<size_t>(slot - 1)]) {
        return Fail("codes", "no \"" + std::string(CodeSlotName(slot)) + "\"", error);
      }
    }
    return true;
  }

  bool ReadCode(const Json& code, const std::string& field, std::optional<PrinterChange::Code>* out,
                std::string* error) {
    const Json& notation = code["notation"];
    if (!notation.is_string())
      return Fail(field + ": notation", Wanted("a string", notation), error);
    const std::optional<uint8_t> value = NotationOfWord(notation.get<std::string>());
    if (!value) {
      return Fail(field + ": notation",
                  "\"" + EchoedValue(notation.get<std::string>()) +
                      "\" names no notation (Numeric, Hex, Ascii or #N)",
                  error);
    }
    const Json& text = code["text"];
    if (!text.is_string()) return Fail(field + ": text", Wanted("a string", text), error);
    const Json& bytes = code.value("bytes", Json::array());
    if (!bytes.is_array()) return Fail(field + ": bytes", Wanted("an array", bytes), error);
    for (const Json& b : bytes) {
      if (!b.is_number_integer()) {
        return Fail(field + ": bytes", Wanted("a whole number for each byte", b), error);
      }
    }
    std::string cp437;
    std::string why;
    out->emplace();
    (*out)->notation = *value;
    if (!platform::Utf8ToCp437(text.get<std::string>(), &cp437, &why) ||
        !CheckCodeText(*value, cp437, &(*out)->text, &why)) {
      return Fail(field + ": text", why, error);
    }
    return true;
  }

  const Json& element_;
  std::string label_;
};

}  // namespace

std::optional<std::vector<ImportedPrinter>> ReadPrinterJson(std::string_view text,
                                                            std::string* error) {
  if (text.size() > kLargestPrinterJson) {
    *error = "larger than the listing of any catalogue (" + std::to_string(text.size()) + " bytes)";
    return std::nullopt;
  }
  Json root;
  // Every refusal in words of its own: no reader's tags or texts.
  try {
    BoundedReading reading(text);
    if (!Json::sax_parse(text.begin(), text.end(), &reading)) {
      *error = reading.Refusal();
      return std::nullopt;
    }
    root = Json::parse(text.begin(), text.end());
  } catch (const std::bad_alloc&) {
    *error = "too large to read in the memory there is";
    return std::nullopt;
  } catch (...) {
    *error = "cannot be read as JSON";
    return std::nullopt;
  }
  if (!root.is_array()) {
    *error = "not the JSON array of printers that --list --json writes (" + TypeName(root) + ")";
    return std::nullopt;
  }
  std::vector<ImportedPrinter> printers(root.size());
  const ImportedPrinter* chosen = nullptr;
  for (size_t i = 0; i < root.size(); ++i) {
    if (!PrinterReader(root[i], i).Read(&printers[i], error)) return std::nullopt;
    if (!printers[i].isDefault) continue;
    if (chosen != nullptr) {
      *error = chosen->label + " and " + printers[i].label +
               " both say \"default\": true; one printer can be the default";
      return std::nullopt;
    }
    chosen = &printers[i];
  }
  return printers;
}

}  // namespace catalogue
