#pragma once
// The processor factory: stored designs name processor classes by type id.
// The table of ids and class names is the contract with stored designs;
// each processor family registers creators for its own classes, so a new
// family adds one registration line, not a switch case. An id in the table
// without a creator yet answers "unknown" like an id outside it.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kestrel {

class TSPBAse;

using TProcessorCreator = std::unique_ptr<TSPBAse> (*)();

inline constexpr int32_t kMaxTypeId = 174;

class TProcessorFactory {
 public:
  TProcessorFactory();

  // The factory the plug-in and tools use, with every family registered.
  static TProcessorFactory& Global();

  // Classes registered from now on belong to Family (the catalogue groups
  // them by it); the name must outlive the factory.
  void BeginFamily(const char* Family) { CurrentFamily = Family; }
  // False when TypeId is not one of the table's ids.
  bool Register(int32_t TypeId, TProcessorCreator Create);
  template <class T>
  bool Register(int32_t TypeId) {
    return Register(TypeId, [] { return std::unique_ptr<TSPBAse>(new T); });
  }

  // nullptr for an unknown id or one whose class is not built.
  std::unique_ptr<TSPBAse> Create(int32_t TypeId) const;
  bool InTable(int32_t TypeId) const;
  bool HasClass(int32_t TypeId) const;
  // Class name of a table id ("" outside the table); the id of a class
  // name (-1 when none).
  std::string_view ClassName(int32_t TypeId) const;
  int32_t TypeIdOf(std::string_view ClassName) const;
  // The family a built class was registered with ("" when none was named).
  std::string_view Family(int32_t TypeId) const;

 private:
  std::array<TProcessorCreator, kMaxTypeId + 1> Creators{};
  std::array<const char*, kMaxTypeId + 1> Families{};
  const char* CurrentFamily = "";
};

// Registers every processor family that is built into this library, each
// under its family name.
void RegisterAllProcessors(TProcessorFactory& Factory);

// Well-known ids the engine itself refers to.
namespace type_id {
inline constexpr int32_t OutputChannel = 1, InputChannel = 2, CustomOutput = 3, CustomInput = 4, Custom = 25,
                         VoiceCombiner = 61, VoiceReduction = 105, OneSampleDelay = 170;
// The MIDI and host-time processors the master feeds.
inline constexpr int32_t Gate = 54, NoteVelocity = 55, PitchBend = 56, MidiController = 57, NotePitch = 58,
                         MidiRPN = 59, MidiNRPN = 60, TickLength = 66, BeatsPerMeasure = 67, BeatValue = 68,
                         SampleRate = 69, Tempo = 70;
}

}  // namespace kestrel
