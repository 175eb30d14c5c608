/*
 * Tests the fixed-length records of a catalogue file: the header and a printer record, each
 * encoded from its struct and decoded back into it. The tests pin the byte offset of each field in
 * a new header and a new printer. They also check that decoding and then encoding gives back the
 * bytes of any record whose length bytes are 20, and that a length byte above 20 is read as 20.
 * Finally they check that the file writer puts the free-chain word, the stored count, the header
 * and then the printers in that order.
 */
#include "catalogue/config_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/catalogue_writer.h"

namespace catalogue {

using tools::ConfigFileBytes;
using tools::MakePrinter;

namespace {

// Copies n bytes starting at offset at, for comparing text fields.
std::string Text(const RecordBytes& r, size_t at, size_t n) {
  return std::string(r.begin() + static_cast<std::ptrdiff_t>(at),
                     r.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Reads a little-endian word; the int16_t cast makes bytes FE FF read as -2.
int Word(const RecordBytes& r, size_t at) {
  return static_cast<int16_t>(r[at] | (r[at + 1] << 8));
}

const std::string kBlanks(20, ' ');

// Each text field is a length byte of 20 followed by 20 blank-padded characters, for example the
// length at 25 and the characters at 26 to 45.
TEST(ConfigRecords, NewHeaderLayout) {
  const RecordBytes r = EncodeConfigHeader(NewConfigHeader());
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(Word(r, 2), 1);
  EXPECT_EQ(r[4], 20);
  EXPECT_EQ(Text(r, 5, 20), kBlanks);
  EXPECT_EQ(r[25], 20);
  EXPECT_EQ(Text(r, 26, 20), "Default Printer     ");
  EXPECT_EQ(Word(r, 46), 2);
  EXPECT_EQ(Word(r, 90), 1);
  EXPECT_EQ(r[94], 20);
  EXPECT_EQ(Text(r, 95, 20), kBlanks);
  EXPECT_EQ(r[115], 20);
  EXPECT_EQ(Text(r, 116, 20), "VORKAS MOVIE CONFIG ");
  // What no setting names is zero.
  for (size_t i : {48u, 89u, 92u, 93u, 136u, 161u}) EXPECT_EQ(r[i], 0) << i;
}

// The six notation bytes at 23 to 28 start at 3 and lines per page at 29 is 66. The six code texts
// start at 31, 52, 73, 94, 116 and 137: 21 bytes apart, except for a 22-byte step over the port
// byte at 115.
TEST(ConfigRecords, NewPrinterLayout) {
  PrinterRecord p = NewPrinterRecord();
  p.PrinterName = Padded20("Default Printer");
  const RecordBytes r = EncodePrinterRecord(p);
  EXPECT_EQ(r[0], 20);
  EXPECT_EQ(Text(r, 1, 20), "Default Printer     ");
  EXPECT_EQ(Word(r, 21), 0);
  for (size_t i = 23; i <= 28; ++i) EXPECT_EQ(r[i], 3) << i;
  EXPECT_EQ(Word(r, 29), 66);
  for (size_t at : {31u, 52u, 73u, 94u, 116u, 137u}) {
    EXPECT_EQ(r[at], 20) << at;
    EXPECT_EQ(Text(r, at + 1, 20), kBlanks) << at;
  }
  EXPECT_EQ(r[115], 0);
  EXPECT_EQ(Word(r, 158), 0);
  EXPECT_EQ(Word(r, 160), 0);
}

// Slots 1 and 2 are stored last, at 116 and 137, and slots 3 to 6 come first from 31, yet the
// notation bytes at 23 to 28 follow slot order. Lines per page -2 shows the word is signed, and
// kLpt2 is stored at 115 as 1.
TEST(ConfigRecords, CodeTextsLieInTheirOwnOrder) {
  PrinterRecord p = NewPrinterRecord();
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    p.Code(slot) = Padded20("slot " + std::to_string(slot));
    p.CodeModes[static_cast<size_t>(slot - 1)] = static_cast<uint8_t>(slot);
  }
  p.PrinterPort = kLpt2;
  p.LinesPerPage = -2;
  const RecordBytes r = EncodePrinterRecord(p);
  const size_t offsets[] = {116, 137, 31, 52, 73, 94};
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    EXPECT_EQ(Text(r, offsets[slot - 1] + 1, 6), "slot " + std::to_string(slot));
    EXPECT_EQ(r[23 + static_cast<size_t>(slot) - 1], slot);
  }
  EXPECT_EQ(r[115], 1);
  EXPECT_EQ(Word(r, 29), -2);
}

// Any other bytes are carried through decode and encode rather than rebuilt, so each byte comes
// back.
TEST(ConfigRecords, EveryByteGoesBackAsItCame) {
  RecordBytes raw{};
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
  // Length bytes within their fields.
  for (size_t at : {0u, 25u, 31u, 52u, 73u, 94u, 116u, 137u}) raw[at] = 20;
  EXPECT_EQ(EncodePrinterRecord(DecodePrinterRecord(raw)), raw);
  EXPECT_EQ(EncodeConfigHeader(DecodeConfigHeader(raw)), raw);
}

// A length byte above 20 is read and written back as 20; header byte 0, which is no length there,
// keeps its 255.
TEST(ConfigRecords, LengthBytesBeyondTheirFieldAreHeldToIt) {
  RecordBytes raw{};
  raw.fill('x');
  raw[0] = 255;
  raw[25] = 21;
  const PrinterRecord p = DecodePrinterRecord(raw);
  EXPECT_EQ(p.PrinterName.length, 20);
  EXPECT_EQ(p.PrinterName.View(), std::string(20, 'x'));
  EXPECT_EQ(EncodePrinterRecord(p)[0], 20);
  const ConfigHeader h = DecodeConfigHeader(raw);
  EXPECT_EQ(h.DefaultPrinterName.length, 20);
  const RecordBytes back = EncodeConfigHeader(h);
  EXPECT_EQ(back[25], 20);
  EXPECT_EQ(back[0], 255);  // the catalogue's own bytes stay as they were
}

// Two printers give four records: the free-chain head at 0 is -1, so its bytes read FF FF. The
// stored count 4 sits at byte 6. The header's default word at 46 is 3, and its default name is
// B's.
TEST(ConfigRecords, CatalogueFileFrame) {
  const std::vector<uint8_t> file =
      ConfigFileBytes({MakePrinter("A", 66, kLpt1), MakePrinter("B", 60, kLpt2)}, 3);
  ASSERT_EQ(file.size(), 4u * kConfigRecordLength);
  EXPECT_EQ(file[0], 0xFF);  // FreeHead -1
  EXPECT_EQ(file[1], 0xFF);
  EXPECT_EQ(file[6], 4);  // StoredCount
  const size_t header = kConfigRecordLength;
  EXPECT_EQ(file[header + 46], 3);
  EXPECT_EQ(std::string(file.begin() + header + 26, file.begin() + header + 46),
            "B                   ");
  const PrinterRecord p = MakePrinter("X", 66, kLpt1, {{3, kNumeric, {27, 69}}});
  EXPECT_EQ(p.Code(3).Str(), "27 69               ");
  EXPECT_EQ(p.CodeModes[2], kNumeric);
}

}  // namespace
}  // namespace catalogue
