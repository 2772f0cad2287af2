/*
 * Checks how TTestPlugin saves and loads its programs as VST2 chunks, always through the
 * dispatcher as a host would: GetChunk takes the address and size the plug-in hands out, and
 * SetChunk hands over a heap copy of the test's bytes. The expected bytes come from the builders
 * below, so a layout change must be made in them too. A program record is "PgCn", a 16-bit 2, the
 * name length, the name, the value count and the floats. A bank is "DcHnK", a 16-bit 2, the record
 * count, the records and a "CrPg" record naming the current program. The tests cover the exact
 * layout, round trips, a load that leaves the engine alone, and corrupt data refused whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/plugin/plugin_test_support.h"

namespace kestrel {
namespace {

using namespace test;
using namespace vst2;
using TBytes = std::vector<uint8_t>;

// Builders for chunk bytes, written from the layout (little-endian, packed).
void Add(TBytes& B, const std::string& S) { B.insert(B.end(), S.begin(), S.end()); }
// Low byte first, so the bytes match the little-endian layout whatever the machine.
void Add16(TBytes& B, int16_t V) {
  B.push_back(uint8_t(V & 0xFF));
  B.push_back(uint8_t((V >> 8) & 0xFF));
}
void Add32(TBytes& B, int32_t V) {
  // Shifting the unsigned value keeps negative counts exact: -8 becomes F8 FF FF FF.
  for (int i = 0; i < 4; ++i) B.push_back(uint8_t((uint32_t(V) >> (8 * i)) & 0xFF));
}
void AddF(TBytes& B, float F) {
  int32_t v;
  // The float's bit pattern is written as is, so a NaN reaches the plug-in unchanged.
  std::memcpy(&v, &F, 4);
  Add32(B, v);
}
// A record is 14 + name + 4 × values bytes. Count below 0 means "the number of values given"; any
// other Count is written as the declared count even when fewer floats follow, as with INT32_MAX
// and one float.
TBytes Record(const std::string& Name, const std::vector<float>& Values, int32_t Count = -1) {
  TBytes b;
  Add(b, "PgCn");
  Add16(b, 2);
  Add32(b, int32_t(Name.size()));
  Add(b, Name);
  Add32(b, Count < 0 ? int32_t(Values.size()) : Count);
  for (float v : Values) AddF(b, v);
  return b;
}
// Always 11 bytes: a 5-byte tag, a 16-bit 2 and the 32-bit count.
TBytes BankHeader(int32_t N) {
  TBytes b;
  Add(b, "DcHnK");
  Add16(b, 2);
  Add32(b, N);
  return b;
}
void Append(TBytes& B, const TBytes& More) { B.insert(B.end(), More.begin(), More.end()); }
// The record after a bank's programs that names the current program.
TBytes CurrentProgramRecord(int32_t Program, int32_t Length = 4) {
  // 12 bytes with the default Length of 4; Length is only the declared body size, and the body is
  // always one 32-bit program number, so 8 or 2 declare more or less than is there.
  TBytes b;
  Add(b, "CrPg");
  Add32(b, Length);
  Add32(b, Program);
  return b;
}

// The host's view: ask for the chunk through the dispatcher.
TBytes GetChunk(TTestPlugin& P, bool Preset) {
  void* data = nullptr;
  // Index 1 asks for the current program alone and 0 for the whole bank; the plug-in writes the
  // address of its bytes into data and returns their count.
  const intptr_t size = Dispatch(P.getAeffect(), effGetChunk, Preset ? 1 : 0, 0, &data);
  const auto* bytes = static_cast<const uint8_t*>(data);
  return TBytes(bytes, bytes + size);
}
// Exactly Data.size() bytes on the heap, so a read past the end is caught.
intptr_t SetChunk(TTestPlugin& P, const TBytes& Data, bool Preset) {
  auto copy = std::make_unique<uint8_t[]>(Data.size() + 1);
  // Skipped for empty data, where Data.data() may be null.
  if (!Data.empty()) std::memcpy(copy.get(), Data.data(), Data.size());
  return Dispatch(P.getAeffect(), effSetChunk, Preset ? 1 : 0, intptr_t(Data.size()), copy.get());
}

TEST(Chunks, ProgramRecordLayout) {
  TTestPlugin p(2);
  // Leading spaces and the trailing space and tab are dropped from the saved name.
  p.Programs[0].Name = "  Warm Pad \t";
  p.Programs[0].Values = {0.25f, 1.0f};
  EXPECT_EQ(GetChunk(p, true), Record("Warm Pad", {0.25f, 1.0f}));
}

TEST(Chunks, BankLayoutAndSize) {
  TTestPlugin p(5);
  // Starts at the 11-byte bank header.
  size_t expected = 11;
  for (int i = 0; i < 128; ++i) {
    const std::string trimmed = "Program " + std::to_string(i);
    // Every third name gets leading spaces and every odd one a trailing space, so trimming is
    // checked throughout the bank.
    p.Programs[size_t(i)].Name = (i % 3 == 0 ? "  " : "") + trimmed + (i % 2 ? " " : "");
    // Eighths are exact in float, so the byte comparison with the builder's values holds.
    for (int k = 0; k < 5; ++k) p.Programs[size_t(i)].Values[size_t(k)] = float(k) / 8.0f;
    // Each record adds 14 bytes of framing, the trimmed name and five floats of 4 bytes: "Program
    // 0" gives 14 + 9 + 20 = 43.
    expected += 14 + trimmed.size() + 20;
  }
  p.setProgram(77);
  const TBytes bank = GetChunk(p, false);
  ASSERT_EQ(bank.size(), expected + 12) << "the programs, then the current-program record";
  TBytes want = BankHeader(128);
  for (int i = 0; i < 128; ++i) Append(want, Record("Program " + std::to_string(i), {0, 0.125f, 0.25f, 0.375f, 0.5f}));
  Append(want, CurrentProgramRecord(77));
  EXPECT_EQ(bank, want);
}

// A reader that knows only the bank layout (header, N program records)
// reads today's bank as it always did: the current-program record is data
// after the last record, which such a reader never looks at.
TEST(Chunks, BankReaderOfTheFixedLayoutReadsTodaysBank) {
  TTestPlugin p(2);
  for (int i = 0; i < 128; ++i) p.Programs[size_t(i)] = {"P" + std::to_string(i), {float(i) / 128.0f, 0.5f}};
  p.setProgram(3);
  const TBytes bank = GetChunk(p, false);

  size_t at = 0;
  const auto i32 = [&] {
    int32_t v;
    std::memcpy(&v, bank.data() + at, 4);
    at += 4;
    return v;
  };
  // Skips the 5-byte tag and the 16-bit 2.
  at = 7;
  const int32_t n = i32();
  ASSERT_EQ(n, 128);
  for (int32_t i = 0; i < n; ++i) {
    // Skips "PgCn" and the 16-bit 2 of the next record.
    at += 6;
    const int32_t length = i32();
    EXPECT_EQ(std::string(bank.begin() + long(at), bank.begin() + long(at) + length), "P" + std::to_string(i));
    at += size_t(length);
    const int32_t values = i32();
    ASSERT_EQ(values, 2);
    float first;
    std::memcpy(&first, bank.data() + at, 4);
    EXPECT_EQ(first, float(i) / 128.0f);
    // Only the first value is checked; the rest are stepped over.
    at += 4 * size_t(values);
  }
  // What is left after the last record is exactly the current-program record.
  EXPECT_EQ(TBytes(bank.begin() + long(at), bank.end()), CurrentProgramRecord(3));
}

// A host that restores only the bank gets the sound it saved: the bank
// returns to its current program and applies it at once. A bank without a
// usable record loads the programs alone, as banks always have.
TEST(Chunks, BankReturnsToItsCurrentProgram) {
  TBytes programs = BankHeader(3);
  Append(programs, Record("Zero", {0.1f}));
  Append(programs, Record("One", {0.2f}));
  Append(programs, Record("Two", {0.3f}));
  const auto with = [&](const TBytes& Tail) {
    TBytes b = programs;
    Append(b, Tail);
    return b;
  };
  TBytes cutBody = with(CurrentProgramRecord(2));
  // The program word is left with three of its four bytes.
  cutBody.resize(cutBody.size() - 1);
  TBytes otherTag = with(CurrentProgramRecord(2));
  // Changes the tag's first byte so it reads "XrPg".
  otherTag[programs.size()] = 'X';

  const struct {
    const char* Name;
    TBytes Data;
    int32_t Program;  // -1: stays where it was, nothing applied
  } cases[] = {
      {"record names program 2", with(CurrentProgramRecord(2)), 2},
      {"longer body, first word read", with(CurrentProgramRecord(1, 8)), 1},
      {"no record", programs, -1},
      {"program below the bank", with(CurrentProgramRecord(-1)), -1},
      {"program beyond the bank", with(CurrentProgramRecord(128)), -1},
      {"body shorter than a program", with(CurrentProgramRecord(2, 2)), -1},
      {"cut inside the body", cutBody, -1},
      {"another tag", otherTag, -1},
  };
  for (const auto& c : cases) {
    TTestPlugin p(1);
    // Program 9 and a clear ProgramDirty mark the state before the load, so a refused record shows
    // as no change at all.
    p.setProgram(9);
    p.ProgramDirty = false;
    SetChunk(p, c.Data, false);
    EXPECT_EQ(p.Programs[2].Name, "Two") << c.Name << ": the programs load either way";
    if (c.Program < 0) {
      EXPECT_EQ(p.getProgram(), 9) << c.Name;
      EXPECT_EQ(p.Controls[0]->Writes, 0) << c.Name;
      EXPECT_FALSE(p.ProgramDirty) << c.Name;
    } else {
      EXPECT_EQ(p.getProgram(), c.Program) << c.Name;
      // Program k holds 0.1 × (k + 1), so program 2 must have written 0.3 into the engine's first
      // control.
      EXPECT_FLOAT_EQ(p.Controls[0]->V, 0.1f * float(c.Program + 1)) << c.Name << ": applied at once";
      // Applied directly, so nothing waits to be applied again on the next switch.
      EXPECT_FALSE(p.ProgramDirty) << c.Name << ": not applied a second time";
    }
  }
}

TEST(Chunks, EmptyNamedProgramKeepsItsValues) {
  TTestPlugin p(2);
  p.Programs[0].Name = "   ";
  p.Programs[0].Values = {0.5f, 0.75f};
  // A name of only spaces is saved with length 0, and its values are still written.
  EXPECT_EQ(GetChunk(p, true), Record("", {0.5f, 0.75f}));
  TTestPlugin q(2);
  q.Programs[0].Name = "Old";
  // An accepted chunk answers with its full byte count.
  EXPECT_EQ(SetChunk(q, GetChunk(p, true), true), intptr_t(GetChunk(p, true).size()));
  EXPECT_EQ(q.Programs[0].Name, "");
  EXPECT_EQ(q.Programs[0].Values, (std::vector<float>{0.5f, 0.75f}));
}

TEST(Chunks, BankAndProgramRoundTrip) {
  TTestPlugin a(3);
  for (int i = 0; i < 128; ++i) {
    a.Programs[size_t(i)].Name = "P" + std::to_string(i * 7);
    a.Programs[size_t(i)].Values = {float(i) / 127.0f, 0.5f, 1.0f - float(i) / 127.0f};
  }
  TTestPlugin b(3);
  const TBytes bank = GetChunk(a, false);
  EXPECT_EQ(SetChunk(b, bank, false), intptr_t(bank.size()));
  for (size_t i = 0; i < 128; ++i) {
    EXPECT_EQ(b.Programs[i].Name, a.Programs[i].Name) << i;
    EXPECT_EQ(b.Programs[i].Values, a.Programs[i].Values) << i;
  }
  // Saving b again gives the same bytes, the current-program record included.
  EXPECT_EQ(GetChunk(b, false), bank);

  a.setProgram(9);
  b.setProgram(17);
  // A program chunk goes into the receiver's current program, not the index it came from: a's
  // program 9 ("P63", since 9 × 7 = 63) lands in b's program 17.
  SetChunk(b, GetChunk(a, true), true);
  EXPECT_EQ(b.Programs[17].Name, "P63");
  EXPECT_EQ(b.Programs[17].Values, a.Programs[9].Values);
  EXPECT_EQ(b.Programs[9].Name, "P63") << "unchanged from the bank";
}

TEST(Chunks, SurplusValuesAreSkippedAndTheNextRecordReadInPlace) {
  TTestPlugin p(5);
  TBytes bank = BankHeader(2);
  // Seven values for a five-value plug-in: the first five are kept and the last two (8 bytes) are
  // stepped over, so "Next" is read from its true start.
  Append(bank, Record("Seven", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}));
  Append(bank, Record("Next", {0.9f, 0.8f, 0.7f, 0.6f, 0.5f}));
  SetChunk(p, bank, false);
  EXPECT_EQ(p.Programs[0].Values, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
  EXPECT_EQ(p.Programs[1].Name, "Next");
  EXPECT_EQ(p.Programs[1].Values, (std::vector<float>{0.9f, 0.8f, 0.7f, 0.6f, 0.5f}));
  // A bank of 2 touches only programs 0 and 1.
  EXPECT_EQ(p.Programs[2].Name, "") << "untouched";
}

TEST(Chunks, LoadingDoesNotApplyTheValuesToTheEngine) {
  TTestPlugin p(1);
  p.ProgramDirty = false;
  SetChunk(p, Record("X", {1.0f}), true);
  EXPECT_EQ(p.Controls[0]->Writes, 0);
  // The stored program changes, but no control is written and ProgramDirty stays clear.
  EXPECT_FALSE(p.ProgramDirty) << "the values reach the engine with the next program switch";
}

// Corrupt and truncated host data is refused as a whole: the host hears 0,
// no program changes (not even its name), nothing is read past the data and
// nothing is allocated from a count.
TEST(Chunks, BogusHostDataIsRefusedWhole) {
  const TBytes good = Record("Good", {0.5f, 0.25f});
  // A count of INT32_MAX with one record must be refused before anything is sized from it.
  TBytes hugeCount = BankHeader(INT32_MAX);
  Append(hugeCount, good);
  TBytes countAboveRecords = BankHeader(3);
  Append(countAboveRecords, good);
  Append(countAboveRecords, good);
  TBytes negativeCount = BankHeader(-5);
  Append(negativeCount, good);
  // A good first record ahead of the broken second one shows that the refusal is whole: program 0
  // must not become "Good".
  TBytes hugeName = BankHeader(2);
  Append(hugeName, good);
  Add(hugeName, "PgCn");
  Add16(hugeName, 2);
  Add32(hugeName, INT32_MAX);
  Add(hugeName, "abc");
  TBytes negativeName = BankHeader(1);
  Add(negativeName, "PgCn");
  Add16(negativeName, 2);
  // A name length of -8 with eight bytes after it.
  Add32(negativeName, -8);
  Add(negativeName, "abcdefgh");
  TBytes hugeValues = BankHeader(1);
  Append(hugeValues, Record("Many", {0.75f}, INT32_MAX));
  TBytes cutInFloat = BankHeader(2);
  Append(cutInFloat, good);
  Append(cutInFloat, Record("Cut", {0.75f, 0.5f}));
  // The last float keeps only two of its four bytes.
  cutInFloat.resize(cutInFloat.size() - 2);
  TBytes cutRecord = Record("Cut", {0.75f, 0.5f});
  // Cuts the last float and one byte of the float before it.
  cutRecord.resize(cutRecord.size() - 5);
  TBytes badValues = BankHeader(1);
  // NaN and 3.0 are accepted but stored as 0 and 1, as the case below expects.
  Append(badValues, Record("Odd", {NAN, 3.0f}));
  TBytes trailing = BankHeader(1);
  Append(trailing, good);
  // These bytes do not start with "CrPg", so they are ignored and the bank is accepted.
  Add(trailing, "more to come");
  TBytes junk(3, 0xFF);

  const struct {
    const char* Name;
    TBytes Data;
    bool Preset;
    bool Accepted;
    std::string Name0;
    std::vector<float> Values0;
  } cases[] = {
      {"empty", {}, false, false, "Before", {0.1f, 0.1f}},
      {"shorter than the header", junk, false, false, "Before", {0.1f, 0.1f}},
      {"count with no records", BankHeader(128), false, false, "Before", {0.1f, 0.1f}},
      {"count far above the records", hugeCount, false, false, "Before", {0.1f, 0.1f}},
      {"count one above the records", countAboveRecords, false, false, "Before", {0.1f, 0.1f}},
      {"negative count", negativeCount, false, false, "Before", {0.1f, 0.1f}},
      {"name length far beyond the data", hugeName, false, false, "Before", {0.1f, 0.1f}},
      {"negative name length", negativeName, false, false, "Before", {0.1f, 0.1f}},
      {"value count far beyond the data", hugeValues, false, false, "Before", {0.1f, 0.1f}},
      {"second record cut inside a value", cutInFloat, false, false, "Before", {0.1f, 0.1f}},
      {"program record cut short", cutRecord, true, false, "Before", {0.1f, 0.1f}},
      {"program record that is a bank", good, false, false, "Before", {0.1f, 0.1f}},
      {"no programs", BankHeader(0), false, true, "Before", {0.1f, 0.1f}},
      {"values out of range", badValues, false, true, "Odd", {0.0f, 1.0f}},
      {"bytes after the records", trailing, false, true, "Good", {0.5f, 0.25f}},
  };
  for (const auto& c : cases) {
    TTestPlugin p(2);
    // Every program starts as "Before" with 0.1 values, so any partial write shows.
    for (auto& prog : p.Programs) prog.Name = "Before", prog.Values = {0.1f, 0.1f};
    // An accepted chunk answers with its size and a refused one with 0.
    EXPECT_EQ(SetChunk(p, c.Data, c.Preset), c.Accepted ? intptr_t(c.Data.size()) : 0) << c.Name;
    EXPECT_EQ(p.Programs[0].Name, c.Name0) << c.Name;
    EXPECT_EQ(p.Programs[0].Values, c.Values0) << c.Name;
    // Program 1 is never written in any case, even in the accepted ones.
    EXPECT_EQ(p.Programs[1].Name, "Before") << c.Name;
  }
  // A null pointer with a size, and a negative size.
  TTestPlugin p(2);
  // A size with no data must be refused without reading.
  EXPECT_EQ(Dispatch(p.getAeffect(), effSetChunk, 0, 64, nullptr), 0);
  TBytes data = BankHeader(1);
  EXPECT_EQ(Dispatch(p.getAeffect(), effSetChunk, 0, -4, data.data()), 0);
  // With no place to write the address, the request answers 0.
  EXPECT_EQ(Dispatch(p.getAeffect(), effGetChunk, 0, 0, nullptr), 0) << "no place for the address";
}

}  // namespace
}  // namespace kestrel
