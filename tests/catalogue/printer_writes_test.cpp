// Printers made from the words a script writes: the fields checked as the
// printer editor's fields hold them, the JSON that --list --json writes read
// back, and the whole new movie.cfg made from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_image.h"
#include "catalogue/catalogue_printers.h"
#include "catalogue/printer_fields.h"
#include "catalogue/printer_json.h"
#include "catalogue/printer_listing.h"
#include "catalogue/printer_words.h"
#include "tools/catalogue_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tools::MakePrinter;

// One catalogue record in bytes; record n starts at n * kRecord.
constexpr size_t kRecord = 162;
constexpr uint8_t kEsc = 27;

// Reads the little-endian signed word at a byte offset, so FF FF reads as -1.
int16_t WordAt(const Bytes& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

// Writes a signed word little-endian; the tests plant free chains, counts and default records with
// it.
void PutWord(Bytes& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
  b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// Dereferences the result unchecked, so callers pass only records that hold a printer.
catalogue::PrinterRecord PrinterIn(const Bytes& file, int32_t record) {
  return *catalogue::PrinterAt(catalogue::CatalogueImage{file}, record);
}

std::string Name(const catalogue::PrinterRecord& p) {
  return p.PrinterName.Str();
}

// Records 2 to 5, the default record 3, two printers share a name.
Bytes Catalogue() {
  // Laser carries an Ascii code in slot 1 and a Hex code in slot 6, and the first Twin a Numeric
  // code in slot 3, so each notation goes through listing and import.
  return tools::ConfigFileBytes(
      {MakePrinter("Twin", 66, catalogue::kLpt1, {{3, catalogue::kNumeric, {kEsc, 'E'}}}),
       MakePrinter("Laser", 60, catalogue::kLpt2,
                   {{1, catalogue::kAscii, {kEsc, '@'}}, {6, catalogue::kHex, {0x1B, 0x2D, 0x00}}}),
       MakePrinter("Twin", 72, catalogue::kGeneric), MakePrinter("Text Only", 0, catalogue::kLpt1)},
      3);
}

// Comparing two of these compares every printer's listed fields, record by record.
std::string ListingOf(const Bytes& file) {
  return catalogue::PrinterLines(catalogue::ListPrinters(catalogue::CatalogueImage{file}));
}

// The JSON that --list --json writes, the input ReadPrinterJson takes.
std::string JsonOf(const Bytes& file) {
  return catalogue::PrinterJson(catalogue::ListPrinters(catalogue::CatalogueImage{file}));
}

// CheckCodeText refuses a text the editor's conversion would lose: a number above 255, a character
// outside the notation, three hex digits in a row, or more than 20 characters once trailing blanks
// are trimmed. What it accepts is kept as written, except that hex letters become upper case: "1b
// 2d 0" becomes "1B 2D 0".
TEST(PrinterFields, CodeTextsAreRefusedWhereTheEditorWouldDropOrCut) {
  const struct {
    uint8_t notation;
    std::string text;
    std::string stored;  // empty: refused with why
    std::string why;
  } cases[] = {
      {catalogue::kNumeric, "27 69", "27 69", ""},
      {catalogue::kNumeric, "0 007 255", "0 007 255", ""},
      {catalogue::kNumeric, "27 256", "", "256 is above 255"},
      {catalogue::kNumeric, "1000", "", "1000 is above 255"},
      {catalogue::kNumeric, "27,69", "", "\",\" is no digit"},
      {catalogue::kNumeric, "1B", "", "\"B\" is no digit"},
      {catalogue::kHex, "1b 2d 0", "1B 2D 0", ""},
      {catalogue::kHex, "1B 123", "", "123 has more than two hex digits"},
      {catalogue::kHex, "1G", "", "\"G\" is no hex digit"},
      {catalogue::kAscii, std::string(20, 'x') + "   ", std::string(20, 'x'), ""},
      {catalogue::kAscii, std::string(21, 'x'), "", "the text is 21 characters; it holds 20"},
      {catalogue::kHex, "1B 1B 1B 1B 1B 1B 1B 1", "", "the text is 22 characters; it holds 20"},
      {7, "anything", "anything", ""},  // a notation byte that names none keeps its text
  };
  // Only the start of why is compared, so a message may go on after the reason.
  for (const auto& c : cases) {
    catalogue::CodeText text;
    std::string why;
    const bool ok = catalogue::CheckCodeText(c.notation, c.text, &text, &why);
    EXPECT_EQ(ok, c.why.empty()) << c.text << ": " << why;
    if (ok) {
      // An accepted text comes back padded with blanks to 20 characters.
      EXPECT_EQ(text.Str(), catalogue::Padded20(c.stored).Str()) << c.text;
    } else {
      EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.text;
    }
  }
}

TEST(PrinterFields, NamesLinesAndPorts) {
  catalogue::Text20 name;
  std::string why;
  std::string cp437;
  // After \xHH, a name of 20 characters fits and one of 21 does not.
  ASSERT_TRUE(catalogue::UnescapedText("Caf\xC3\xA9 \\xB0\\\\ 123456789012", &cp437, &why));
  EXPECT_EQ(cp437, "Caf\x82 \xB0\\ 123456789012");
  EXPECT_TRUE(catalogue::CheckName(cp437, &name, &why));
  EXPECT_FALSE(catalogue::CheckName(cp437 + "6", &name, &why));
  EXPECT_EQ(why, "the name is 21 characters; it holds 20");
  // A name of blanks counts as empty, so trailing blanks do not count toward a name.
  EXPECT_FALSE(catalogue::CheckName("   ", &name, &why));
  EXPECT_EQ(why, "the name is empty");
  // A name is a line of fbprint.cfg: no byte 0 to 31 nor 127 in it.
  using namespace std::string_view_literals;
  for (const std::string_view bad : {"Bad\r\n77"sv, "A\0B"sv, "Del\x7F"sv}) {
    EXPECT_FALSE(catalogue::CheckName(bad, &name, &why)) << bad;
    EXPECT_EQ(why.substr(0, 38), "the name holds the control character \\") << bad;
  }
  EXPECT_EQ(why,
            "the name holds the control character \\x7F, which would break its line in "
            "fbprint.cfg");
  // A backslash followed by n, or \x with one digit, is refused, as is a character code page 437
  // lacks.
  EXPECT_FALSE(catalogue::UnescapedText("A\\n", &cp437, &why));
  EXPECT_FALSE(catalogue::UnescapedText("A\\x1", &cp437, &why));
  EXPECT_FALSE(catalogue::UnescapedText("\xE2\x82\xAC", &cp437, &why));
  EXPECT_EQ(why, "\xE2\x82\xAC (U+20AC) is not in code page 437");

  // Lines per page is 0 to 999 written in digits alone. Leading zeros are allowed, so "066" gives
  // 66. An empty word, a sign, an inner blank and a twenty-digit number are refused.
  int16_t lines = 0;
  for (const char* ok : {"0", "999", "066"})
    EXPECT_TRUE(catalogue::CheckLinesPerPageWord(ok, &lines, &why)) << ok;
  EXPECT_EQ(lines, 66);
  for (const char* bad : {"", "1000", "-1", "6 6", "99999999999999999999"}) {
    EXPECT_FALSE(catalogue::CheckLinesPerPageWord(bad, &lines, &why)) << bad;
  }

  // A port word is a name or # followed by a number up to 255. "#9" gives 9, while a bare "9",
  // "#256", lower case "lpt1" and "Lpt3" are refused.
  EXPECT_EQ(catalogue::PortOfWord("Generic"), catalogue::kGeneric);
  EXPECT_EQ(catalogue::PortOfWord("#9"), 9);
  for (const char* bad : {"lpt1", "Lpt3", "#256", "#", "#-1", "9"}) {
    EXPECT_FALSE(catalogue::PortOfWord(bad)) << bad;
  }
  EXPECT_EQ(catalogue::NotationOfWord("Hex"), catalogue::kHex);
  EXPECT_FALSE(catalogue::NotationOfWord("Decimal"));
}

// A printer of a listing, with one field replaced by `field` (raw JSON).
std::string OnePrinter(const std::string& key, const std::string& value) {
  // Only Start Bold carries bytes, so a listing whose other codes lack them must still read.
  std::string fields[][2] = {{"record", "2"},
                             {"name", "\"Laser\""},
                             {"default", "false"},
                             {"linesPerPage", "60"},
                             {"port", "\"Lpt2\""},
                             {"codes",
                              R"([{"code": "Before Report", "notation": "Ascii", "text": ""},
                                  {"code": "After Report", "notation": "Ascii", "text": ""},
                                  {"code": "Start Bold", "notation": "Hex", "text": "1B 45", "bytes": [27, 69]},
                                  {"code": "End Bold", "notation": "Ascii", "text": ""},
                                  {"code": "Start Underline", "notation": "Ascii", "text": ""},
                                  {"code": "End Underline", "notation": "Ascii", "text": ""}])"}};
  std::string out = "[{";
  bool replaced = false;
  for (auto& [k, v] : fields) {
    if (k == key) {
      replaced = true;
      if (value.empty()) continue;  // left out
      v = value;
    }
    // out.size() > 2 holds once any field follows "[{", so only the first field goes without a
    // comma.
    out += (out.size() > 2 ? ", \"" : "\"") + k + "\": " + v;
  }
  // A key not among the six is appended after them; this is how a test gets an unknown field.
  if (!replaced && !key.empty()) out += ", \"" + key + "\": " + value;
  return out + "}]";
}

// Each printer read back gives fields that, applied over a new printer record, encode to exactly
// the stored record's bytes. Printers come in record order, so index 1 is record 3, the default.
TEST(PrinterJson, WhatTheListingWritesIsReadBackWhole) {
  const Bytes file = Catalogue();
  std::string error;
  const auto printers = catalogue::ReadPrinterJson(JsonOf(file), &error);
  ASSERT_TRUE(printers) << error;
  ASSERT_EQ(printers->size(), 4u);
  EXPECT_TRUE((*printers)[1].isDefault);
  for (size_t i = 0; i < printers->size(); ++i) {
    catalogue::PrinterRecord made = catalogue::NewPrinterRecord();
    catalogue::ApplyPrinterChange((*printers)[i].fields, &made);
    const catalogue::PrinterRecord stored = PrinterIn(file, static_cast<int32_t>(i) + 2);
    EXPECT_EQ(catalogue::EncodePrinterRecord(made), catalogue::EncodePrinterRecord(stored)) << i;
  }
  // The record and bytes fields may be left out; what they say is not used.
  EXPECT_TRUE(catalogue::ReadPrinterJson(OnePrinter("record", ""), &error)) << error;
  EXPECT_TRUE(catalogue::ReadPrinterJson(OnePrinter("record", "99"), &error)) << error;
}

TEST(PrinterJson, EachRefusalNamesThePrinterTheFieldAndWhy) {
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {"{}", "not the JSON array of printers that --list --json writes (an object)"},
      {"[1,", "not JSON: line 1, column 4: the text ends too soon"},
      {"[1,\n 2 x]", "not JSON: line 2, column 4, near \" 2 x\""},
      {"[1]", "printer 1: an object is wanted, not 1"},
      {OnePrinter("port", ""), "printer 1 (\"Laser\"): missing field \"port\""},
      {OnePrinter("colour", "1"), "printer 1 (\"Laser\"): unknown field \"colour\""},
      {OnePrinter("linesPerPage", "\"60\""),
       "printer 1 (\"Laser\"): linesPerPage: a whole number from 0 to 999 is wanted, not a string"},
      {OnePrinter("linesPerPage", "60.5"),
       "printer 1 (\"Laser\"): linesPerPage: a whole number from 0 to 999 is wanted, not 60.5"},
      {OnePrinter("linesPerPage", "1000"),
       "printer 1 (\"Laser\"): linesPerPage: 1000 is not a number from 0 to 999"},
      {OnePrinter("default", "1"), "printer 1 (\"Laser\"): default: true or false is wanted"},
      {OnePrinter("name", "\"\""), "printer 1: name: the name is empty"},
      {OnePrinter("name", "\"\\u20ac\""),
       "printer 1: name: \xE2\x82\xAC (U+20AC) is not in code page 437"},
      {OnePrinter("port", "\"LPT1\""), "printer 1 (\"Laser\"): port: \"LPT1\" names no port"},
      {OnePrinter("record", "\"2\""), "printer 1 (\"Laser\"): record: a whole number is wanted"},
      {OnePrinter("codes", "[]"), "printer 1 (\"Laser\"): codes: no \"Before Report\""},
      {OnePrinter("codes",
                  R"([{"code": "Start Bold", "notation": "Hex", "text": "1B"},
                      {"code": "Start Bold", "notation": "Hex", "text": "1B"}])"),
       "printer 1 (\"Laser\"): codes: Start Bold: given twice"},
      {OnePrinter("codes", R"([{"code": "Bold", "notation": "Hex", "text": "1B"}])"),
       "printer 1 (\"Laser\"): codes: \"Bold\" is no code"},
      {OnePrinter("codes", R"([{"code": "Start Bold", "notation": "Numeric", "text": "300"}])"),
       "printer 1 (\"Laser\"): codes: Start Bold: text: 300 is above 255"},
      {OnePrinter("codes", R"([{"code": "Start Bold", "notation": "Numeric", "text": 27}])"),
       "printer 1 (\"Laser\"): codes: Start Bold: text: a string is wanted, not 27"},
      {OnePrinter("codes", R"([{"code": "Start Bold", "text": "1B"}])"),
       "printer 1 (\"Laser\"): codes: missing field \"notation\" in a code"},
      {OnePrinter("codes",
                  R"([{"code": "Start Bold", "notation": "Hex", "text": "", "bytes": ["1"]}])"),
       "printer 1 (\"Laser\"): codes: Start Bold: bytes: a whole number for each byte is wanted"},
      // nlohmann would keep the last of two equal keys without a word.
      {R"([{"name": "A", "name": "B"}])", "printer 1: field \"name\" given twice"},
      {"[{\"codes\": [{\"bytes\": [[[1]]]}]}]", "printer 1: nested deeper than a listing is"},
      {"[" +
           std::string(OnePrinter("default", "true"))
               .substr(1, OnePrinter("default", "true").size() - 2) +
           ", " + std::string(OnePrinter("default", "true")).substr(1),
       "printer 1 (\"Laser\") and printer 2 (\"Laser\") both say \"default\": true"},
  };
  // The last case joins two copies of a printer marked default into one array, so both claim to be
  // the default.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(catalogue::ReadPrinterJson(c.json, &error)) << c.json;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.json;
  }
}

// The length is checked against kLargestPrinterJson first, so a string of blanks one byte too long
// is refused by its size alone.
TEST(PrinterJson, SizesAreBoundedBeforeTheyAreTaken) {
  std::string error;
  EXPECT_FALSE(
      catalogue::ReadPrinterJson(std::string(catalogue::kLargestPrinterJson + 1, ' '), &error));
  EXPECT_EQ(error.substr(0, 33), "larger than the listing of any ca");
  // One printer with more values than any printer holds is refused while
  // it is read, before the rest is built.
  std::string many = "[{\"codes\": [{\"bytes\": [";
  // A thousand bytes in one code is more than any printer holds; the refusal names the printer,
  // not a field.
  for (int i = 0; i < 1000; ++i) many += "1,";
  EXPECT_FALSE(catalogue::ReadPrinterJson(many + "1]}]}]", &error));
  EXPECT_EQ(error, "printer 1 holds more than a printer does");
  // A catalogue holds 32765 printers: so many objects are read (and the
  // first refused for what it lacks), one more is not.
  std::string printers = "[";
  // The loop makes 32764 empty objects. One more makes 32765, which is read through to the
  // per-printer check; two more make 32766, which is refused by count.
  for (int i = 1; i < 32765; ++i) printers += "{},";
  EXPECT_FALSE(catalogue::ReadPrinterJson(printers + "{}]", &error));
  EXPECT_EQ(error, "printer 1: missing field \"name\"");
  EXPECT_FALSE(catalogue::ReadPrinterJson(printers + "{}, {}]", &error));
  EXPECT_EQ(error, "more printers than a catalogue holds (32765)");
}

// Only the name is set; CatalogueWithNewPrinter given just this makes a record equal to
// NewPrinterRecord under that name.
catalogue::PrinterChange ChangeOf(const std::string& name) {
  catalogue::PrinterChange change;
  change.name = catalogue::Padded20(name);
  return change;
}

// The chain runs from the head word at byte 0 through each free record's first word to -1, and the
// word at byte 2 counts free records. New printers take records from the head, 6 then 4, and only
// then is record 7 appended.
TEST(CatalogueWrites, ANewPrinterTakesTheFreeChainFirstThenTheEnd) {
  // Records 4 and 6 are free, the chain 6 -> 4.
  Bytes file = tools::ConfigFileBytes(
      {MakePrinter("Twin", 66, 0), MakePrinter("Laser", 60, 1), MakePrinter("Gone", 72, 2),
       MakePrinter("Text Only", 0, 0), MakePrinter("Gone too", 1, 0)},
      3);
  // Records 4 and 6 held Gone and Gone too; from here they count as free.
  PutWord(file, 0, 6);
  PutWord(file, 2, 2);
  PutWord(file, 6 * kRecord, 4);
  PutWord(file, 4 * kRecord, -1);

  std::string error;
  std::vector<int> got;
  for (const char* name : {"First", "Second", "Third"}) {
    const auto write = catalogue::CatalogueWithNewPrinter(file, ChangeOf(name), &error);
    ASSERT_TRUE(write) << error;
    file = write->bytes;
    // Scans every printer record for the name just added, so got shows where each one landed.
    for (int32_t r = 2; r < static_cast<int32_t>(file.size() / kRecord); ++r) {
      if (Name(PrinterIn(file, r)) == catalogue::Padded20(name).Str()) got.push_back(r);
    }
  }
  EXPECT_EQ(got, (std::vector<int>{6, 4, 7}));
  // The chain used up, the file is sound again.
  EXPECT_TRUE(catalogue::CheckCatalogue(file).empty());
  // With the chain used up, the head is -1 and the free count 0. The stored count at byte 6 is 8,
  // records 0 to 7, after one record was appended.
  EXPECT_EQ(WordAt(file, 0), -1);
  EXPECT_EQ(WordAt(file, 2), 0);
  EXPECT_EQ(WordAt(file, 6), 8);
  // A new printer's values under the name.
  const catalogue::PrinterRecord added = PrinterIn(file, 7);
  catalogue::PrinterRecord expected = catalogue::NewPrinterRecord();
  expected.PrinterName = catalogue::Padded20("Third");
  EXPECT_EQ(catalogue::EncodePrinterRecord(added), catalogue::EncodePrinterRecord(expected));

  // A name already present is still added, with the other holders listed. Record 6 is appended
  // after the five records of Catalogue.
  const auto twin = catalogue::CatalogueWithNewPrinter(Catalogue(), ChangeOf("Twin"), &error);
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->done, "added \"Twin\" as record 6; records 2, 4 have that name too");
}

TEST(CatalogueWrites, WhatCannotBeWrittenIsRefused) {
  std::string error;
  Bytes looped = Catalogue();
  // The head is 4 and record 4 points back at itself, so the chain never reaches -1.
  PutWord(looped, 0, 4);
  PutWord(looped, 4 * kRecord, 4);
  EXPECT_FALSE(catalogue::CatalogueWithNewPrinter(looped, ChangeOf("A"), &error));
  EXPECT_EQ(error, "its free-record chain is damaged (see setup --check)");
  // A file of one record has the free-chain record but no header.
  EXPECT_FALSE(catalogue::CatalogueWithNewPrinter(Bytes(kRecord, 0), ChangeOf("A"), &error));
  EXPECT_EQ(error, "it holds no header record (see setup --check)");
  Bytes noDefault = Catalogue();
  // Header word 46 names record 9, past the end, which blocks even an edit of record 2.
  PutWord(noDefault, kRecord + 46, 9);
  EXPECT_FALSE(catalogue::CatalogueWithChangedPrinter(noDefault, 2, ChangeOf("A"), &error));
  EXPECT_EQ(error.substr(0, 46), "the default printer is record 9, which holds n");
  // Records 2 to 32766 are the most printers there can be: the record count,
  // record 0 included, is a signed 16-bit word.
  Bytes full = tools::ConfigFileBytes({MakePrinter("A", 66, 0)});
  // Copies record 2, the only printer, so the loop can append it until there are 32766 records, 0
  // to 32765.
  const Bytes printer(full.begin() + 2 * kRecord, full.end());
  while (full.size() < 32766 * kRecord) full.insert(full.end(), printer.begin(), printer.end());
  // The copies were appended outside the writer, so the stored count is set to match by hand.
  PutWord(full, 6, 32766);
  const auto last = catalogue::CatalogueWithNewPrinter(full, ChangeOf("B"), &error);
  ASSERT_TRUE(last) << error;
  EXPECT_EQ(last->done, "added \"B\" as record 32766");
  // The count becomes 32767, records 0 to 32766, which is 32765 printers; the next add is refused.
  EXPECT_EQ(WordAt(last->bytes, 6), 32767);
  EXPECT_TRUE(catalogue::CheckCatalogue(last->bytes).empty());
  EXPECT_FALSE(catalogue::CatalogueWithNewPrinter(last->bytes, ChangeOf("C"), &error));
  EXPECT_EQ(error, "it holds 32765 printers, the most a catalogue can");
}

// Lines and one code are given, so the name, the port and the other five codes stay as stored.
// codes[5] is the sixth slot, so CodeModes[5] and Code(6) change.
TEST(CatalogueWrites, AnEditChangesOnlyTheFieldsGiven) {
  catalogue::PrinterChange change;
  change.linesPerPage = 70;
  change.codes[5] =
      catalogue::PrinterChange::Code{catalogue::kNumeric, catalogue::Padded20("27 45 0")};
  std::string error;
  const Bytes before = Catalogue();
  const auto write = catalogue::CatalogueWithChangedPrinter(before, 3, change, &error);
  ASSERT_TRUE(write) << error;
  catalogue::PrinterRecord expected = PrinterIn(before, 3);
  expected.LinesPerPage = 70;
  expected.CodeModes[5] = catalogue::kNumeric;
  expected.Code(6) = catalogue::Padded20("27 45 0");
  EXPECT_EQ(catalogue::EncodePrinterRecord(PrinterIn(write->bytes, 3)),
            catalogue::EncodePrinterRecord(expected));
  // An edit rewrites the record in place, so the file keeps its size.
  EXPECT_EQ(write->bytes.size(), before.size());
  // Renaming the default printer renames it in the header too.
  const auto renamed =
      catalogue::CatalogueWithChangedPrinter(before, 3, ChangeOf("Laser 2"), &error);
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(catalogue::CheckCatalogue(renamed->bytes).empty());
  EXPECT_EQ(
      catalogue::HeaderOf(catalogue::CatalogueImage{renamed->bytes})->DefaultPrinterName.Str(),
      catalogue::Padded20("Laser 2").Str());
}

// A failed parse marks the test failed and yields an empty list.
std::vector<catalogue::ImportedPrinter> Imported(const std::string& json) {
  std::string error;
  auto printers = catalogue::ReadPrinterJson(json, &error);
  EXPECT_TRUE(printers) << error;
  return printers.value_or(std::vector<catalogue::ImportedPrinter>{});
}

// Whether there was no file or one holding other printers and a free chain, the result lists as
// the source and has its size. The chain is gone: head -1, count 0. Header bytes that name no
// printer, like byte 50 here, come from the replaced file.
TEST(CatalogueWrites, AReplacingImportIsExactlyTheListedCatalogue) {
  std::string error;
  const Bytes source = Catalogue();
  const auto printers = Imported(JsonOf(source));
  // Into a new folder, and over a catalogue with other printers and a free
  // chain, whose header record is kept.
  Bytes other = tools::ConfigFileBytes({MakePrinter("Old", 1, 0), MakePrinter("Older", 2, 0)});
  other[kRecord + 50] = 0xAB;  // a catalogue program's setting
  PutWord(other, 0, 2);
  PutWord(other, 2, 1);
  PutWord(other, 2 * kRecord, -1);
  // Runs once with no file and once over other.
  for (const std::optional<Bytes>& target : {std::optional<Bytes>(), std::optional<Bytes>(other)}) {
    std::optional<std::span<const uint8_t>> file;
    if (target) file = *target;
    const auto write = catalogue::CatalogueWithImport(file, printers, true, &error);
    ASSERT_TRUE(write) << error;
    EXPECT_EQ(ListingOf(write->bytes), ListingOf(source));
    EXPECT_TRUE(catalogue::CheckCatalogue(write->bytes).empty());
    EXPECT_EQ(write->bytes.size(), source.size());
    EXPECT_EQ(WordAt(write->bytes, 0), -1);
    EXPECT_EQ(WordAt(write->bytes, 2), 0);
    // Byte 50 of the header record is zero in a new file.
    EXPECT_EQ(write->bytes[kRecord + 50], target ? 0xAB : 0);
    EXPECT_EQ(write->done, "imported 4 printers");
  }
  // With no default, the first printer becomes it; an empty import is refused.
  const auto first = catalogue::CatalogueWithImport(
      std::nullopt, Imported(OnePrinter("name", "\"Zeta\"")), true, &error);
  ASSERT_TRUE(first);
  // Header word 46 holds the default record, here 2, the only printer.
  EXPECT_EQ(WordAt(first->bytes, kRecord + 46), 2);
  EXPECT_EQ(catalogue::HeaderOf(catalogue::CatalogueImage{first->bytes})->DefaultPrinterName.Str(),
            catalogue::Padded20("Zeta").Str());
  EXPECT_FALSE(catalogue::CatalogueWithImport(std::nullopt, {}, true, &error));
  EXPECT_EQ(error, "no printer to import: a catalogue holds at least one");
}

// Matching is by name: Laser is rewritten in record 3 with 99 lines, and Zeta is appended as
// record 6. Zeta's "default": true moves header word 46 to 6.
TEST(CatalogueWrites, AMergingImportReplacesByNameAndAddsTheRest) {
  std::string error;
  const Bytes before = Catalogue();
  // "Laser" (record 3, the default) is replaced in place; "Zeta" is new and
  // becomes the default.
  const std::string json = "[" + OnePrinter("linesPerPage", "99").substr(1, std::string::npos);
  // Drops the first array's closing bracket and appends the second printer's object.
  std::string two = OnePrinter("linesPerPage", "99");
  two.pop_back();
  two += ", " + OnePrinter("name", "\"Zeta\"").substr(1);
  // rfind finds Zeta's "default": false, the later one; 16 is the length of that text.
  two.replace(two.rfind("\"default\": false"), 16, "\"default\": true");
  const auto write = catalogue::CatalogueWithImport(before, Imported(two), false, &error);
  ASSERT_TRUE(write) << error;
  EXPECT_EQ(write->done, "imported 2 printers: 1 replaced, 1 added");
  EXPECT_EQ(PrinterIn(write->bytes, 3).LinesPerPage, 99);
  EXPECT_EQ(Name(PrinterIn(write->bytes, 6)), catalogue::Padded20("Zeta").Str());
  EXPECT_EQ(WordAt(write->bytes, kRecord + 46), 6);
  EXPECT_TRUE(catalogue::CheckCatalogue(write->bytes).empty());

  // A name the catalogue holds twice, and one name twice in the import.
  EXPECT_FALSE(catalogue::CatalogueWithImport(before, Imported(OnePrinter("name", "\"Twin\"")),
                                              false, &error));
  // Two records share the name Twin, so the import cannot pick one to replace, and the error lists
  // records 2 and 4.
  EXPECT_EQ(error.substr(0, 64),
            "printer 1 (\"Twin\"): the catalogue has 2 printers of that name (r");
  EXPECT_NE(error.find("records 2, 4"), std::string::npos) << error;
  // Two printers named New: a merge refuses them, while a replacing import keeps both.
  std::string same = OnePrinter("name", "\"New\"");
  same.pop_back();
  same += ", " + OnePrinter("name", "\"New\"").substr(1);
  EXPECT_FALSE(catalogue::CatalogueWithImport(before, Imported(same), false, &error));
  EXPECT_EQ(error.find("printer 1 (\"New\") and printer 2 (\"New\") have one name"), 0u) << error;
  // The same import replacing the catalogue keeps both.
  EXPECT_TRUE(catalogue::CatalogueWithImport(before, Imported(same), true, &error)) << error;
}

}  // namespace
