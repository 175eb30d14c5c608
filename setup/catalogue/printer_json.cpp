/*
 * Reads a printer listing in the JSON form that --list --json writes back into ImportedPrinter
 * values. ParseBounded parses with a callback that checks nesting, printers and values per printer
 * as tokens arrive, and throws TooLarge before a large input is fully built. ReadPrinterJson turns
 * parse errors and these refusals into one-line messages. Each array element then passes through a
 * PrinterReader, which checks fields and types, converts text from UTF-8 to CP437 and applies the
 * catalogue's checks, stopping at the first error. At most one printer may be the default.
 */
#include "setup/catalogue/printer_json.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/cp437.h"
#include "setup/catalogue/catalogue_edit.h"
#include "setup/catalogue/printer_words.h"

namespace config {

namespace {

using Json = nlohmann::json;

// The deepest container of a listing: the "bytes" of a code, at depth 4.
constexpr int kDeepestContainer = 4;
// Values (and ends of containers) one printer of a listing holds at most:
// six fields, the codes and for each code three fields and twenty bytes.
constexpr int kMostValuesPerPrinter = 200;
// The number of records from the first printer record to the last possible record, both included.
constexpr int kMostPrinters = kLastPossibleRecord - kFirstPrinter + 1;

// A refusal found while the text is parsed, before the whole is built.
struct TooLarge {
  std::string why;
};

// Every type not named here, including integer, unsigned and floating-point numbers, is reported
// as "a number".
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
      return "a number";
  }
}

std::string Wanted(std::string_view wanted, const Json& v) {
  return std::string(wanted) + " is wanted, not " + TypeName(v);
}

// The whole number a JSON number holds, clamped to int64; nullopt for a
// number with a fraction or an exponent that makes it no integer.
std::optional<int64_t> IntegerOf(const Json& v) {
  // Unsigned is tested first because is_number_integer is also true for unsigned values, and
  // get<int64_t> of one above INT64_MAX would not keep its value. Such a value clamps, so
  // 18446744073709551615 becomes 9223372036854775807. A number written 60.0 is parsed as floating
  // point and gives nullopt.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    return static_cast<int64_t>(std::min<uint64_t>(u, std::numeric_limits<int64_t>::max()));
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// Parses with the sizes bounded while the text is read: nesting, printers
// and values per printer.
Json ParseBounded(std::string_view text) {
  int printers = 0;
  int values = 0;
  // One set of keys for each open object, innermost last. A duplicate is detected against the
  // object that is being read.
  std::vector<std::set<std::string>> keys;
  // Resets the value count for the next printer and throws as soon as the printer count passes
  // kMostPrinters.
  auto NextPrinter = [&printers, &values] {
    values = 0;
    if (++printers > kMostPrinters) {
      throw TooLarge{"more printers than a catalogue holds (" + std::to_string(kMostPrinters) +
                     ")"};
    }
  };
  // Depths follow the listing's shape: the outer array at 0, a printer at 1, its codes array at 2,
  // a code at 3, and the code's bytes at 4. Values and container ends at depth 1 or deeper count
  // against the printer's value limit, but the outer array's own end, at depth 0, does not.
  // Returning true keeps every value.
  Json::parser_callback_t bound = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (depth > kDeepestContainer) {
          throw TooLarge{"printer " + std::to_string(printers) +
                         ": nested deeper than a listing is"};
        }
        if (depth == 1) NextPrinter();
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        break;
      case Json::parse_event_t::key:
        // A field given twice would be taken once, silently.
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
          throw TooLarge{"printer " + std::to_string(printers) + ": field \"" +
                         parsed.get<std::string>() + "\" given twice"};
        }
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        [[fallthrough]];
      case Json::parse_event_t::value:
        if (depth == 1) NextPrinter();
        [[fallthrough]];
      case Json::parse_event_t::array_end:
        if (depth >= 1 && ++values > kMostValuesPerPrinter) {
          throw TooLarge{"printer " + std::to_string(printers) + " holds more than a printer does"};
        }
        break;
    }
    return true;
  };
  // A TooLarge thrown inside the callback leaves parse and is caught by ReadPrinterJson.
  return Json::parse(text.begin(), text.end(), bound);
}

class PrinterReader {
 public:
  // The label is numbered from 1. It adds the escaped name only when the name is a string that
  // converts to CP437 and escapes to something non-empty; otherwise a bad name still leaves a
  // usable label.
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
      label_ += " (\"" + EscapedText(bytes) + "\")";
    }
  }

  // The label is set before any check, so the caller can name this printer even when Read fails.
  bool Read(ImportedPrinter* out, std::string* error) {
    out->label = label_;
    if (!element_.is_object()) return Fail("", Wanted("an object", element_), error);
    static const std::set<std::string> kFields = {"record",       "name", "default",
                                                  "linesPerPage", "port", "codes"};
    // Unknown fields are rejected before missing ones are looked for, and "record" is the only
    // optional field.
    for (const auto& [key, value] : element_.items()) {
      if (!kFields.contains(key)) return Fail("", "unknown field \"" + key + "\"", error);
    }
    for (const char* field : {"name", "default", "linesPerPage", "port", "codes"}) {
      if (!element_.contains(field)) {
        return Fail("", "missing field \"" + std::string(field) + "\"", error);
      }
    }
    // When "record" is absent it is read as 0, which passes the whole-number check.
    const Json& record = element_.value("record", Json(0));
    if (!record.is_number_integer()) return Fail("record", Wanted("a whole number", record), error);
    PrinterChange& f = out->fields;
    std::string why;
    std::string cp437;
    const Json& name = element_["name"];
    if (!name.is_string()) return Fail("name", Wanted("a string", name), error);
    // The optional is engaged before CheckName runs so that CheckName can write into it.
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
    if (!linesValue) return Fail("linesPerPage", Wanted("a whole number", lines), error);
    f.linesPerPage.emplace();
    // linesValue is at most INT64_MAX here, because IntegerOf has already clamped it.
    if (!CheckLinesPerPage(*linesValue, &*f.linesPerPage, &why)) {
      return Fail("linesPerPage", why, error);
    }
    const Json& port = element_["port"];
    if (!port.is_string()) return Fail("port", Wanted("a string", port), error);
    f.port = PortOfWord(port.get<std::string>());
    if (!f.port) {
      return Fail("port",
                  "\"" + port.get<std::string>() + "\" names no port (Lpt1, Lpt2, Generic or #N)",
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
          return Fail("codes", "unknown field \"" + key + "\" in a code", error);
        }
      }
      for (const char* field : {"code", "notation", "text"}) {
        if (!code.contains(field)) {
          return Fail("codes", "missing field \"" + std::string(field) + "\" in a code", error);
        }
      }
      const Json& label = code["code"];
      if (!label.is_string()) return Fail("codes: code", Wanted("a string", label), error);
      // Slots are numbered from 1 and stored at index slot - 1. A slot of 0 means the code's name
      // matched no slot.
      const int slot = CodeSlotOfName(label.get<std::string>());
      if (slot == 0) {
        return Fail("codes",
                    "\"" + label.get<std::string>() +
                        "\" is no code (Before Report, After Report, Start Bold, "
                        "End Bold, Start Underline, End Underline)",
                    error);
      }
      const std::string field = "codes: " + label.get<std::string>();
      auto& slotCode = f->codes[static_cast<size_t>(slot - 1)];
      // A filled slot means that the same code appeared earlier in the array.
      if (slotCode) return Fail(field, "given twice", error);
      if (!ReadCode(code, field, &slotCode, error)) return false;
    }
    // Every slot must have been given. The first missing one is named, in slot order.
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
      return Fail(
          field + ": notation",
          "\"" + notation.get<std::string>() + "\" names no notation (Numeric, Hex, Ascii or #N)",
          error);
    }
    const Json& text = code["text"];
    if (!text.is_string()) return Fail(field + ": text", Wanted("a string", text), error);
    // "bytes" is optional and defaults to an empty array, but every element it holds must be a
    // whole number.
    const Json& bytes = code.value("bytes", Json::array());
    if (!bytes.is_array()) return Fail(field + ": bytes", Wanted("an array", bytes), error);
    for (const Json& b : bytes) {
      if (!b.is_number_integer()) {
        return Fail(field + ": bytes", Wanted("a whole number for each byte", b), error);
      }
    }
    std::string cp437;
    std::string why;
    // The notation is stored before the text is checked, because CheckCodeText reads the text
    // according to that notation.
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
  // The size is checked before any parsing, so an oversized text is refused without being read.
  if (text.size() > kLargestPrinterJson) {
    *error = "larger than the listing of any catalogue (" + std::to_string(text.size()) + " bytes)";
    return std::nullopt;
  }
  Json root;
  try {
    root = ParseBounded(text);
  } catch (const Json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 4: ..."
    const std::string what = e.what();
    const size_t at = what.find(" at line ");
    *error = "not JSON:" + (at == std::string::npos ? " " + what : what.substr(at + 3));
    return std::nullopt;
  } catch (const TooLarge& e) {
    *error = e.why;
    return std::nullopt;
  } catch (const std::exception& e) {
    *error = std::string("not JSON: ") + e.what();
    return std::nullopt;
  }
  if (!root.is_array()) {
    *error = "not the JSON array of printers that --list --json writes (" + TypeName(root) + ")";
    return std::nullopt;
  }
  // The vector is sized once, before the loop, so the chosen pointer into it never moves.
  std::vector<ImportedPrinter> printers(root.size());
  const ImportedPrinter* chosen = nullptr;
  for (size_t i = 0; i < root.size(); ++i) {
    // Read has already set *error, so the first bad printer ends the whole read.
    if (!PrinterReader(root[i], i).Read(&printers[i], error)) return std::nullopt;
    if (!printers[i].isDefault) continue;
    // A second default is refused, and the message names both printers.
    if (chosen != nullptr) {
      *error = chosen->label + " and " + printers[i].label +
               " both say \"default\": true; one printer can be the default";
      return std::nullopt;
    }
    chosen = &printers[i];
  }
  return printers;
}

}  // namespace config
