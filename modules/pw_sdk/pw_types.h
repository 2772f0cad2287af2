// Records exchanged with the modular host through a module's entry point.
//
// Layout rule. The host was written for 32-bit x86 and reads these records
// by offset, so on 32-bit builds they must match byte for byte: the host
// record is 27 slots of 4 bytes (108 bytes), a PwEvent is 24 bytes. On
// 64-bit builds the same field order is kept and every slot that holds an
// address becomes a pointer. The host record's slots are all widened to one
// machine word each (the reserved ones belong to the host, which may keep
// addresses there), so it is 27 machine words and the dispatcher, module,
// version and process slots sit at 8, 64, 80 and 88 instead of 4, 32, 40 and
// 44. The first word and the version word are plain numbers in word-sized
// slots: on little-endian targets their low 32 bits read the same either way.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define PW_CDECL __cdecl
#else
#define PW_CDECL
#endif

namespace kestrel::pw {

struct HostRecord;

// Most pins a module instance binds, whatever the host claims to have.
inline constexpr int kPwMaxPins = 4096;

// Dispatcher and host callback share one form: record, opcode, index, value,
// pointer, option.
using PwDispatcher = std::int32_t(PW_CDECL*)(HostRecord* record, std::int32_t opcode,
                                             std::int32_t index, std::int32_t value, void* ptr,
                                             float option);
using PwHostCallback = PwDispatcher;
using PwProcessEntry = void(PW_CDECL*)(HostRecord* record, std::int32_t offset,
                                       std::int32_t sample_frames);
using PwEntryPoint = HostRecord*(PW_CDECL*)(PwHostCallback callback);

struct HostRecord {
  std::intptr_t magic;           // build constant, unused by the module
  PwDispatcher dispatcher;
  std::intptr_t reserved1[6];
  void* module;                  // the PWModule_base that owns this record
  std::intptr_t reserved2;
  std::intptr_t version;         // always 1
  PwProcessEntry process;
  std::intptr_t reserved3[15];
};

struct PwEvent {
  std::uint32_t time_stamp;      // in samples of the module's sample clock
  std::int32_t event_type;       // PwEventType
  std::int32_t parm1;            // pin update: the new status
  std::int32_t parm2;            // pin update: the new value
  std::intptr_t parm3;           // pin update: pin index; delayed call: its record
  PwEvent* next;
};

struct PwModuleProperties {
  const char* name;
  const char* id;
  const char* about;
};

struct PwPinProperties {
  void* variable_address;        // where the module keeps the value or buffer address
  std::int32_t direction;        // PwDirection
  std::int32_t datatype;         // PwDatatype
  const char* name;
  const char* default_value;     // decimal text, in the host's volts
  const char* datatype_extra;    // range hint; modules without one leave it alone
};

static_assert(sizeof(HostRecord) == 27 * sizeof(void*));
static_assert(offsetof(HostRecord, dispatcher) == 1 * sizeof(void*));
static_assert(offsetof(HostRecord, module) == 8 * sizeof(void*));
static_assert(offsetof(HostRecord, version) == 10 * sizeof(void*));
static_assert(offsetof(HostRecord, process) == 11 * sizeof(void*));
static_assert(sizeof(PwEvent) == 4 * 4 + 2 * sizeof(void*));
static_assert(sizeof(PwPinProperties) == 2 * 4 + 4 * sizeof(void*));
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(HostRecord) == 108);
static_assert(offsetof(HostRecord, dispatcher) == 4);
static_assert(offsetof(HostRecord, module) == 32);
static_assert(offsetof(HostRecord, version) == 40);
static_assert(offsetof(HostRecord, process) == 44);
static_assert(sizeof(PwEvent) == 24);
static_assert(offsetof(PwEvent, parm3) == 16 && offsetof(PwEvent, next) == 20);
static_assert(sizeof(PwPinProperties) == 24);
static_assert(sizeof(PwModuleProperties) == 12);
#elif INTPTR_MAX == INT64_MAX
static_assert(sizeof(HostRecord) == 216);
static_assert(offsetof(HostRecord, dispatcher) == 8);
static_assert(offsetof(HostRecord, module) == 64);
static_assert(offsetof(HostRecord, version) == 80);
static_assert(offsetof(HostRecord, process) == 88);
static_assert(sizeof(PwEvent) == 32);
#endif

// A four-character code, first character in the most significant byte.
constexpr std::int32_t PwFourCC(const char (&c)[5]) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])));
}

// Host to module, through the record's dispatcher.
enum PwOpcode : std::int32_t {
  kPwOpen = 0,
  kPwClose = 1,
  kPwSetSampleRate = 2,
  kPwSetBlockSize = 3,
  kPwQuery4 = 4,
  kPwQuery5 = 5,
  kPwGetPinProperties = 6,
  kPwAddEvent = 7,
  kPwResume = 8,
  kPwGetModuleProperties = 9,
  kPwEventQueueEmpty = 10,
};

// Module to host, through the callback given to the entry point.
enum PwHostOpcode : std::int32_t {
  kPwHostSetPinStatus = 0,       // index pin, value status, pointer sample clock
  kPwHostIsPinActive = 1,        // index pin
  kPwHostDeliverValue = 2,       // index pin, value value
  kPwHostGetSampleClock = 3,
  kPwHostSetPinStatusAt = 4,     // index pin, value status, pointer sample clock
  kPwHostGetBufferStart = 8,     // index pin
  kPwHostSleep = 10,
  kPwHostGetPinCount = 14,
};

enum PwEventType : std::int32_t {
  kPwEventPinUpdate = 0,
  kPwEventData = 2,
  kPwEventDelayedCall = 3,
};

enum PwDirection : std::int32_t { kPwInput = 0, kPwOutput = 1 };

enum PwDatatype : std::int32_t {
  kPwEnum = 0,                   // stored as a 16-bit integer
  kPwHostValue = 1,              // value fetched through the host callback
  kPwBool = 4,                   // stored as one byte
  kPwStream = 5,                 // variable holds the host's float buffer address
  kPwInt = 6,                    // stored as a 32-bit integer
};

// Pin status values the modules use; the host gives others its own meaning.
enum PwPinStatus : std::int32_t {
  kPwStatic = 0,
  kPwChanged = 1,                // reset to kPwStatic once the module has seen it
  kPwStreaming = 2,
};

}  // namespace kestrel::pw
