/*
 * Declares the VST 2 records and constants on both sides of the plug-in boundary: AEffect carries
 * the plug-in's procedures and counts, DispatcherOpcode selects what dispatcher does, HostOpcode
 * what the host callback does, and the event, time, pin, parameter, speaker, chunk and key records
 * travel through their Ptr arguments. Only FourCC and Off compute anything; the rest is layout.
 * Off picks the 32-bit or 64-bit expected offset, so each assert states both targets at once, and
 * a field added, removed, resized or reordered changes a checked offset.
 */
#pragma once
// Our own declarations of the VST 2 binary interface: the records the host
// and the plug-in exchange, the dispatcher and host-callback opcodes, and the
// flag values. Layouts follow the published binary interface (natural
// alignment, little-endian); the static_asserts below pin every offset for
// 32-bit and 64-bit targets, so a compiler or packing surprise fails the
// build instead of corrupting host memory.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows has several calling conventions, so the procedure types name __cdecl there;
// elsewhere the macro is empty and the default convention applies.
#define KESTREL_VSTCALL __cdecl
#else
#define KESTREL_VSTCALL
#endif

namespace kestrel::vst2 {

// Four-character code, first character in the most significant byte.
constexpr int32_t FourCC(char A, char B, char C, char D) {
  // Each char goes through uint8_t before widening, so a char above 127 on a signed-char target
  // cannot sign-extend over the higher bytes; FourCC('V','s','t','P') puts 'V' in bits 24 to 31
  // and 'P' in bits 0 to 7.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(A)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(B)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(C)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(D)));
}

// Goes in AEffect::magic, the first field, marking the record as a VST 2 effect.
inline constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');

// Declared ahead because every procedure type below takes an AEffect*, while AEffect itself holds
// those types.
struct AEffect;

using HostCallback = intptr_t(KESTREL_VSTCALL*)(AEffect* Effect, int32_t Opcode, int32_t Index, intptr_t Value,
                                                void* Ptr, float Opt);
using DispatcherProc = intptr_t(KESTREL_VSTCALL*)(AEffect* Effect, int32_t Opcode, int32_t Index, intptr_t Value,
                                                  void* Ptr, float Opt);
using ProcessProc = void(KESTREL_VSTCALL*)(AEffect* Effect, float** Inputs, float** Outputs, int32_t SampleFrames);
using ProcessDoubleProc = void(KESTREL_VSTCALL*)(AEffect* Effect, double** Inputs, double** Outputs,
                                                 int32_t SampleFrames);
using SetParameterProc = void(KESTREL_VSTCALL*)(AEffect* Effect, int32_t Index, float Value);
using GetParameterProc = float(KESTREL_VSTCALL*)(AEffect* Effect, int32_t Index);

// The record whose address the host holds; owned by the plug-in.
struct AEffect {
  // Must equal kEffectMagic.
  int32_t magic;
  // Takes every DispatcherOpcode; what Index, Value, Ptr, Opt and the return mean depends on the
  // opcode.
  DispatcherProc dispatcher;
  ProcessProc process;  // accumulating
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  // A bitwise OR of EffectFlags values.
  int32_t flags;
  intptr_t resvd1;  // host-owned
  intptr_t resvd2;  // host-owned
  // Latency the plug-in reports, in samples.
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  // Writes its result over the outputs instead of adding to them as process does; announced by
  // effFlagsCanReplacing.
  ProcessProc processReplacing;
  // Double-precision form of processReplacing, announced by effFlagsCanDoubleReplacing.
  ProcessDoubleProc processDoubleReplacing;
  // Reserved tail that brings the record to 144 bytes on 32-bit and 192 on 64-bit targets.
  char future[56];
};

// AEffect::flags
enum EffectFlags : int32_t {
  effFlagsHasEditor = 1,
  effFlagsHasClip = 2,
  effFlagsHasVu = 4,
  effFlagsCanMono = 8,
  effFlagsCanReplacing = 16,
  effFlagsProgramChunks = 32,
  // Each flag is a single bit, so values combine with bitwise OR.
  effFlagsIsSynth = 256,
  effFlagsNoSoundInStop = 512,
  effFlagsExtIsAsync = 1024,
  effFlagsExtHasBuffer = 2048,
  effFlagsCanDoubleReplacing = 4096,
};

// Dispatcher opcodes (host to plug-in).
enum DispatcherOpcode : int32_t {
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,
  effSetSampleRate,  // 10
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,
  effEditMouse,
  effEditKey,
  effEditIdle,
  effEditTop,  // 20
  effEditSleep,
  effIdentify,
  effGetChunk,
  effSetChunk,
  effProcessEvents,  // 25
  effCanBeAutomated,
  effString2Parameter,
  effGetNumProgramCategories,
  effGetProgramNameIndexed,
  effCopyProgram,  // 30
  effConnectInput,
  effConnectOutput,
  effGetInputProperties,
  effGetOutputProperties,
  effGetPlugCategory,
  effGetCurrentPosition,
  effGetDestinationBuffer,
  effOfflineNotify,
  effOfflinePrepare,
  effOfflineRun,  // 40
  effProcessVarIo,
  effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate,
  effSetBypass,
  effGetEffectName,
  effGetErrorText,
  effGetVendorString,
  effGetProductString,
  effGetVendorVersion,
  effVendorSpecific,  // 50
  effCanDo,
  effGetTailSize,
  effIdle,
  effGetIcon,
  effSetViewPosition,
  effGetParameterProperties,
  effKeysRequired,
  effGetVstVersion,
  effEditKeyDown,
  effEditKeyUp,  // 60
  effSetEditKnobMode,
  effGetMidiProgramName,
  effGetCurrentMidiProgram,
  effGetMidiProgramCategory,
  effHasMidiProgramsChanged,
  effGetMidiKeyName,
  effBeginSetProgram,
  effEndSetProgram,
  effGetSpeakerArrangement,
  effShellGetNextPlugin,  // 70
  effStartProcess,
  effStopProcess,
  effSetTotalSampleToProcess,
  effSetPanLaw,
  effBeginLoadBank,
  effBeginLoadProgram,
  effSetProcessPrecision,
  effGetNumMidiInputChannels,
  effGetNumMidiOutputChannels,
};
// Every tenth opcode and the last are pinned: the names count up from 0 without explicit values,
// so adding or dropping one shifts every later value and fails one of these checks.
static_assert(effSetSampleRate == 10 && effEditTop == 20 && effProcessEvents == 25 && effCopyProgram == 30);
static_assert(effOfflineRun == 40 && effVendorSpecific == 50 && effEditKeyUp == 60 && effShellGetNextPlugin == 70);
static_assert(effBeginLoadProgram == 76 && effGetNumMidiOutputChannels == 79);

// Host callback opcodes (plug-in to host).
enum HostOpcode : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion,
  audioMasterCurrentId,
  audioMasterIdle,
  audioMasterPinConnected,
  // Holds slot 5 so the names after it keep their values.
  audioMasterUnused5,
  audioMasterWantMidi,
  audioMasterGetTime,
  audioMasterProcessEvents,
  audioMasterSetTime,
  audioMasterTempoAt,  // 10
  audioMasterGetNumAutomatableParameters,
  audioMasterGetParameterQuantization,
  audioMasterIOChanged,
  audioMasterNeedIdle,
  audioMasterSizeWindow,
  audioMasterGetSampleRate,
  audioMasterGetBlockSize,
  audioMasterGetInputLatency,
  audioMasterGetOutputLatency,
  audioMasterGetPreviousPlug,  // 20
  audioMasterGetNextPlug,
  audioMasterWillReplaceOrAccumulate,
  audioMasterGetCurrentProcessLevel,
  audioMasterGetAutomationState,
  audioMasterOfflineStart,
  audioMasterOfflineRead,
  audioMasterOfflineWrite,
  audioMasterOfflineGetCurrentPass,
  audioMasterOfflineGetCurrentMetaPass,
  audioMasterSetOutputSampleRate,  // 30
  audioMasterGetOutputSpeakerArrangement,
  audioMasterGetVendorString,
  audioMasterGetProductString,
  audioMasterGetVendorVersion,
  audioMasterVendorSpecific,
  audioMasterSetIcon,
  audioMasterCanDo,
  audioMasterGetLanguage,
  audioMasterOpenWindow,
  audioMasterCloseWindow,  // 40
  audioMasterGetDirectory,
  audioMasterUpdateDisplay,
  audioMasterBeginEdit,
  audioMasterEndEdit,
  audioMasterOpenFileSelector,
  audioMasterCloseFileSelector,
  audioMasterEditFile,
  audioMasterGetChunkFile,
  audioMasterGetInputSpeakerArrangement,
};
// Same pinning as for the dispatcher opcodes: every tenth value and the last, 49.
static_assert(audioMasterTempoAt == 10 && audioMasterGetPreviousPlug == 20 && audioMasterSetOutputSampleRate == 30);
static_assert(audioMasterCloseWindow == 40 && audioMasterGetInputSpeakerArrangement == 49);

// ---- events

enum EventType : int32_t { kVstMidiType = 1, kVstSysExType = 6 };

// The common event header: type tells which record the pointer really points to, and the 16 data
// bytes make 32 bytes in all.
struct VstEvent {
  int32_t type;
  int32_t byteSize;
  // Sample offset of the event within the current block.
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

// Starts with the same four int32 fields as VstEvent and is also 32 bytes, so an event whose type
// is kVstMidiType can be read through this record.
struct VstMidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  char midiData[4];  // status, data 1, data 2, 0
  int8_t detune;
  uint8_t noteOffVelocity;
  char reserved1;
  char reserved2;
};

// Starts with the same header, but its pointer-sized fields make it 32 bytes on 32-bit and 48 on
// 64-bit targets, larger than VstEvent there.
struct VstMidiSysexEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  // Number of bytes at sysexDump.
  int32_t dumpBytes;
  intptr_t resvd1;
  char* sysexDump;
  intptr_t resvd2;
};

// Host-owned; the real array holds numEvents pointers.
struct VstEvents {
  // How many entries of events hold valid pointers; can exceed the two declared.
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[2];
};

// ---- host time

enum TimeInfoFlags : int32_t {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 2,
  kVstTransportCycleActive = 4,
  kVstTransportRecording = 8,
  kVstAutomationWriting = 64,
  kVstAutomationReading = 128,
  // Each Valid bit says the matching VstTimeInfo fields were filled in; fields whose bit is clear
  // carry no meaning.
  kVstNanosValid = 256,
  kVstPpqPosValid = 512,
  kVstTempoValid = 1024,
  kVstBarsValid = 2048,
  kVstCyclePosValid = 4096,
  kVstTimeSigValid = 8192,
  kVstSmpteValid = 16384,
  kVstClockValid = 32768,
};

// Eight doubles fill bytes 0 to 63 and six int32 fields fill 64 to 87, so the record is 88 bytes
// with no padding on either target.
struct VstTimeInfo {
  // Position in sample frames, not gated by any Valid bit.
  double samplePos;
  double sampleRate;
  // Read only when kVstNanosValid is set.
  double nanoSeconds;
  // Position in quarter notes, read only when kVstPpqPosValid is set.
  double ppqPos;
  // Beats per minute, read only when kVstTempoValid is set.
  double tempo;
  // Quarter-note position where the current bar starts, gated by kVstBarsValid.
  double barStartPos;
  // Loop bounds in quarter notes, gated by kVstCyclePosValid.
  double cycleStartPos;
  double cycleEndPos;
  // Gated by kVstTimeSigValid.
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  // Gated by kVstSmpteValid.
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  // Gated by kVstClockValid.
  int32_t samplesToNextClock;
  // A bitwise OR of TimeInfoFlags.
  int32_t flags;
};

// ---- other records

struct ERect {
  // Edges, not a size: the editor is right minus left wide and bottom minus top tall, so {0, 0,
  // 300, 400} is 400 wide by 300 tall.
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Single bits combined with OR into VstPinProperties::flags.
enum PinFlags : int32_t { kVstPinIsActive = 1, kVstPinIsStereo = 2, kVstPinUseSpeaker = 4 };

// No pointers, so 128 bytes on every target.
struct VstPinProperties {
  char label[64];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[8];
  char future[48];
};

// No pointers, so 152 bytes on every target.
struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[64];
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[8];
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[24];
  char future[16];
};

// No pointers: four floats, a 64-char name, type and 28 reserved bytes make 112.
struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[64];
  int32_t type;
  char future[28];
};

// Hosts may allocate more than eight speakers behind the record.
struct VstSpeakerArrangement {
  int32_t type;
  int32_t numChannels;
  // Eight 112-byte entries after the 8-byte header; numChannels says how many are in use.
  VstSpeakerProperties speakers[8];
};

struct VstPatchChunkInfo {
  int32_t version;
  int32_t pluginUniqueID;
  int32_t pluginVersion;
  int32_t numElements;
  char future[48];
};

// The int32, two single bytes, then two bytes of tail padding make 8.
struct VstKeyCode {
  int32_t character;
  uint8_t virt;
  uint8_t modifier;
};

enum PlugCategory : int32_t { kPlugCategUnknown = 0, kPlugCategEffect = 1, kPlugCategSynth = 2 };

// Sizes of the host's text buffers for program names (24) and for parameter label, display and
// name strings (8); texts copied into them must fit.
inline constexpr int32_t kVstMaxProgNameLen = 24;
inline constexpr int32_t kVstMaxParamStrLen = 8;
inline constexpr int32_t kVstMaxVendorStrLen = 64;
inline constexpr int32_t kVstMaxProductStrLen = 64;
inline constexpr int32_t kVstMaxEffectNameLen = 32;

// ---- layout checks: 32-bit and 64-bit targets

inline constexpr bool kPointers32 = sizeof(void*) == 4;
// Off knows only these two widths, so any other must stop the build here.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "only 32-bit and 64-bit targets");
// So resvd1, resvd2 and the reserved fields grow with the pointer size, as the offsets below
// expect.
static_assert(sizeof(intptr_t) == sizeof(void*));
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

// Off(4, 8) yields 4 with 32-bit pointers and 8 with 64-bit ones.
constexpr size_t Off(size_t X86, size_t X64) { return kPointers32 ? X86 : X64; }

static_assert(offsetof(AEffect, magic) == 0);
// On 64-bit the pointer must start at 8, so four bytes of padding follow magic.
static_assert(offsetof(AEffect, dispatcher) == Off(4, 8));
static_assert(offsetof(AEffect, process) == Off(8, 16));
static_assert(offsetof(AEffect, setParameter) == Off(12, 24));
static_assert(offsetof(AEffect, getParameter) == Off(16, 32));
// Four pointers from 8 end at 40 on 64-bit, where the int32 fields resume.
static_assert(offsetof(AEffect, numPrograms) == Off(20, 40));
static_assert(offsetof(AEffect, numParams) == Off(24, 44));
static_assert(offsetof(AEffect, numInputs) == Off(28, 48));
static_assert(offsetof(AEffect, numOutputs) == Off(32, 52));
static_assert(offsetof(AEffect, flags) == Off(36, 56));
// Five int32 fields from 40 end at 60; the intptr_t needs 8-byte alignment, so four bytes of
// padding put it at 64.
static_assert(offsetof(AEffect, resvd1) == Off(40, 64));
static_assert(offsetof(AEffect, resvd2) == Off(44, 72));
static_assert(offsetof(AEffect, initialDelay) == Off(48, 80));
static_assert(offsetof(AEffect, realQualities) == Off(52, 84));
static_assert(offsetof(AEffect, offQualities) == Off(56, 88));
static_assert(offsetof(AEffect, ioRatio) == Off(60, 92));
// resvd2 ends at 80 and four 4-byte fields run to 96, so object needs no padding.
static_assert(offsetof(AEffect, object) == Off(64, 96));
static_assert(offsetof(AEffect, user) == Off(68, 104));
static_assert(offsetof(AEffect, uniqueID) == Off(72, 112));
static_assert(offsetof(AEffect, version) == Off(76, 116));
// uniqueID at 112 and version at 116 end at 120, already aligned for the pointer.
static_assert(offsetof(AEffect, processReplacing) == Off(80, 120));
static_assert(offsetof(AEffect, processDoubleReplacing) == Off(84, 128));
static_assert(offsetof(AEffect, future) == Off(88, 136));
// future adds 56 bytes: 88 + 56 = 144 on 32-bit, 136 + 56 = 192 on 64-bit.
static_assert(sizeof(AEffect) == Off(144, 192));

// 16 bytes of header plus 16 of data.
static_assert(sizeof(VstEvent) == 32 && offsetof(VstEvent, data) == 16);
static_assert(offsetof(VstEvent, byteSize) == 4 && offsetof(VstEvent, deltaFrames) == 8 &&
              offsetof(VstEvent, flags) == 12);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, noteLength) == 16 && offsetof(VstMidiEvent, noteOffset) == 20);
// midiData's four bytes end at 28 and the four single-byte fields fill 28 to 31, so nothing pads
// the tail.
static_assert(offsetof(VstMidiEvent, midiData) == 24 && offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29 && offsetof(VstMidiEvent, reserved1) == 30 &&
              offsetof(VstMidiEvent, reserved2) == 31);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
// dumpBytes ends at 20; on 64-bit, alignment pushes resvd1 to 24.
static_assert(offsetof(VstMidiSysexEvent, resvd1) == Off(20, 24));
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == Off(24, 32));
static_assert(offsetof(VstMidiSysexEvent, resvd2) == Off(28, 40));
// Three pointer-sized fields run from 24 to 48 on 64-bit, and from 20 to 32 on 32-bit.
static_assert(sizeof(VstMidiSysexEvent) == Off(32, 48));
static_assert(offsetof(VstEvents, reserved) == Off(4, 8));
// On 64-bit: numEvents 0 to 4, padding, reserved 8 to 16, two pointers 16 to 32.
static_assert(offsetof(VstEvents, events) == Off(8, 16));
static_assert(sizeof(VstEvents) == Off(16, 32));

// Every double sits at a multiple of 8, so this layout is the same where
// doubles align to 4 (i386 System V) and where they align to 8 (Windows).
static_assert(offsetof(VstTimeInfo, sampleRate) == 8 && offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24 && offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40 && offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56 && offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68 && offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76 && offsetof(VstTimeInfo, samplesToNextClock) == 80);
// The last int32 ends at 88.
static_assert(offsetof(VstTimeInfo, flags) == 84 && sizeof(VstTimeInfo) == 88);

static_assert(sizeof(ERect) == 8 && offsetof(ERect, left) == 2 && offsetof(ERect, bottom) == 4 &&
              offsetof(ERect, right) == 6);
static_assert(offsetof(VstPinProperties, flags) == 64 && offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72 && offsetof(VstPinProperties, future) == 80);
// 64 + 4 + 4 + 8 + 48 = 128.
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4 &&
              offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12 && offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80 &&
              offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88 &&
              offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96 &&
              offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106 &&
              offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110 &&
              offsetof(VstParameterProperties, categoryLabel) == 112);
// categoryLabel ends at 112 + 24 = 136, and 16 reserved bytes make 152.
static_assert(offsetof(VstParameterProperties, future) == 136 && sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstSpeakerProperties, elevation) == 4 && offsetof(VstSpeakerProperties, radius) == 8);
static_assert(offsetof(VstSpeakerProperties, reserved) == 12 && offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80 && offsetof(VstSpeakerProperties, future) == 84);
// name ends at 80, type at 84, and 28 reserved bytes reach 112.
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerArrangement, numChannels) == 4 && offsetof(VstSpeakerArrangement, speakers) == 8);
// 8 + 8 × 112 = 904.
static_assert(sizeof(VstSpeakerArrangement) == 904);
static_assert(offsetof(VstPatchChunkInfo, pluginUniqueID) == 4 && offsetof(VstPatchChunkInfo, numElements) == 12);
// 16 bytes of fields plus 48 reserved.
static_assert(offsetof(VstPatchChunkInfo, future) == 16 && sizeof(VstPatchChunkInfo) == 64);
// The int32 and two bytes make 6, padded to int32 alignment for 8.
static_assert(offsetof(VstKeyCode, virt) == 4 && offsetof(VstKeyCode, modifier) == 5 && sizeof(VstKeyCode) == 8);

}  // namespace kestrel::vst2
