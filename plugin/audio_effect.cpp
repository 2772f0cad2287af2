/*
 * Implements the VST 2 frame. Static entry points take the host's AEffect record, recover the
 * instance from its object field, and call virtual operations with floating-point state switched
 * and exceptions caught. AudioEffect::dispatcher maps the low opcodes, and
 * AudioEffectX::dispatcher maps the higher ones, passing anything it does not list down to the
 * base. Rate, block-size and chunk changes run under the global engine lock or the long-work
 * guard. Host requests go through CallHost, which answers 0 while no callback is bound.
 * Speaker-arrangement helpers manage variable-length blocks with calloc and free.
 */
#include "plugin/audio_effect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/numeric.h"
#include "platform/engine_lock.h"
#include "platform/fpu.h"

namespace kestrel {

using namespace vst2;

namespace {
// Rates the engine can run at: at least one sample per millisecond, and a
// one-millisecond block that fits the shared constant blocks.
constexpr int32_t kMinSampleRate = 1000;
// A one-millisecond block at rate R holds R/1000 samples, so 48000 Hz needs 48. The largest rate
// is the one whose millisecond block exactly fills the unpadded part of a constant block.
constexpr int32_t kMaxSampleRate = (kConstantBlockLength - kBlockPadding) * 1000;
}  // namespace

// Starts with no host, no programs and no parameters, so CallHost answers 0 until Init is called
// again with a callback.
AudioEffect::AudioEffect() {
  MakeOwnTiming();
  Init(nullptr, 0, 0);
}

AudioEffect::~AudioEffect() = default;

// Resets the whole record before filling it, so flags set earlier through hasEditor and the other
// setters are cleared and must be set again after Init. The defaults are no inputs, two outputs,
// version 1 and the placeholder unique ID.
void AudioEffect::Init(HostCallback Master, int32_t NumPrograms, int32_t NumParams) {
  AudioMaster = Master;
  Effect = AEffect{};
  Effect.magic = kEffectMagic;
  Effect.dispatcher = &DispatchEntry;
  Effect.process = &ProcessEntry;
  Effect.setParameter = &SetParameterEntry;
  Effect.getParameter = &GetParameterEntry;
  Effect.processReplacing = &ProcessReplacingEntry;
  Effect.numPrograms = NumPrograms;
  Effect.numParams = NumParams;
  Effect.numInputs = 0;
  Effect.numOutputs = 2;
  Effect.ioRatio = 1.0f;
  // The object field is how FromEffect finds this instance again from the bare C record the host
  // passes back.
  Effect.object = static_cast<AudioEffect*>(this);
  Effect.uniqueID = kPlaceholderUniqueId;
  Effect.version = 1;
}

AudioEffect* AudioEffect::FromEffect(AEffect* E) {
  // The magic check rejects records Init never filled, so the cast is only taken on records this
  // frame set up.
  if (!E || E->magic != kEffectMagic) return nullptr;
  return static_cast<AudioEffect*>(E->object);
}

// ---- entry points ------------------------------------------------------------
// The host is C code: an exception that reached it would end the host
// process, so every entry stops them here.

intptr_t AudioEffect::DispatchEntry(AEffect* E, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr,
                                    float Opt) {
  // The guard lives for the whole call, so the host's floating-point state is restored on every
  // return path, the early ones included.
  TFpuGuard fpu;
  AudioEffect* self = FromEffect(E);
  if (!self) return 0;
  // effClose is an instance's last call. close() runs first, the instance is deleted even if close
  // throws, and 1 is returned. Nothing may touch self after the delete.
  if (Opcode == effClose) {
    try {
      self->dispatcher(Opcode, Index, Value, Ptr, Opt);
    } catch (...) {
    }
    delete self;
    return 1;
  }
  try {
    return self->dispatcher(Opcode, Index, Value, Ptr, Opt);
  } catch (...) {
    return 0;
  }
}

void AudioEffect::ProcessEntry(AEffect* E, float** Inputs, float** Outputs, int32_t Frames) {
  TFpuGuard fpu;
  // A foreign record makes this a no-op, and a throw from process ends the call with nothing
  // reported to the host.
  if (AudioEffect* self = FromEffect(E)) try {
      self->process(Inputs, Outputs, Frames);
    } catch (...) {
    }
}

void AudioEffect::ProcessReplacingEntry(AEffect* E, float** Inputs, float** Outputs, int32_t Frames) {
  TFpuGuard fpu;
  if (AudioEffect* self = FromEffect(E)) try {
      self->processReplacing(Inputs, Outputs, Frames);
    } catch (...) {
    }
}

void AudioEffect::SetParameterEntry(AEffect* E, int32_t Index, float Value) {
  TFpuGuard fpu;
  if (AudioEffect* self = FromEffect(E)) try {
      self->setParameter(Index, Value);
    } catch (...) {
    }
}

float AudioEffect::GetParameterEntry(AEffect* E, int32_t Index) {
  TFpuGuard fpu;
  // A failed lookup or a throw falls through to 0.0f.
  if (AudioEffect* self = FromEffect(E)) try {
      return self->getParameter(Index);
    } catch (...) {
    }
  return 0.0f;
}

// ---- dispatcher, opcodes 0-24 ----------------------------------------------------

intptr_t AudioEffect::dispatcher(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  // Ptr doubles as the character buffer for the name, label and display opcodes.
  char* text = static_cast<char*>(Ptr);
  switch (Opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
      // Program indices outside 0..numPrograms-1 are ignored. With 8 programs, Value 8 does
      // nothing and still answers 0.
      if (Value >= 0 && Value < Effect.numPrograms) setProgram(static_cast<int32_t>(Value));
      return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(text); return 0;
    case effGetProgramName: getProgramName(text); return 0;
    case effGetParamLabel: getParameterLabel(Index, text); return 0;
    case effGetParamDisplay: getParameterDisplay(Index, text); return 0;
    case effGetParamName: getParameterName(Index, text); return 0;
    // The VU level becomes a fixed-point integer: 1.0 answers 32767, and 0.5 gives 16383.5, which
    // RoundInt turns into a whole number.
    case effGetVu: return RoundInt(getVu() * 32767.0f);
    case effSetSampleRate: setSampleRate(Opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<int32_t>(Value)); return 0;
    case effMainsChanged:
      // A nonzero Value switches the plug-in on, and zero switches it off.
      if (Value != 0) resume();
      else suspend();
      return 0;
    case effEditGetRect: return editGetRect(Ptr);
    case effEditOpen: return editOpen(Ptr);
    case effEditClose: editClose(); return 0;
    case effEditIdle: editIdle(); return 0;
    case effIdentify: return kIdentifyCode;
    // A nonzero Index asks for the current program only and is passed on as IsPreset. With no slot
    // to store the data pointer, the answer is 0.
    case effGetChunk: return Ptr ? getChunk(static_cast<void**>(Ptr), Index != 0) : 0;
    case effSetChunk: {
      // The host hears back the size it gave, or 0 for a refused chunk.
      const int64_t given = Value;
      // Values that do not fit a nonnegative int32 become size 0, which setChunk loads as no data.
      // For example, Value 3000000000 gives size 0.
      const int32_t size = given < 0 || given > INT32_MAX ? 0 : static_cast<int32_t>(given);
      return setChunk(Ptr, size, Index != 0) > 0 ? Value : 0;
    }
    default: return 0;
  }
}

// Any rate outside 1000 Hz to kMaxSampleRate is dropped with no change, so 500 Hz is ignored.
void AudioEffect::setSampleRate(float Rate) {
  if (!(Rate >= float(kMinSampleRate) && Rate <= float(kMaxSampleRate))) return;  // NaN included
  // A rate change reallocates every block and recompiles: long work, which
  // the audio thread skips blocks for rather than waits on.
  TLongEngineWork work;
  // The first accepted rate is forced through even if it equals the engine's rate, so the initial
  // setup always runs once. Later equal rates are skipped. A rate of 44100.4 rounds to 44100.
  ApplySampleRate(RoundInt(Rate), !SampleRateSeen);
  SampleRateSeen = true;
}

void AudioEffect::ApplySampleRate(int32_t Rate, bool Force) {
  if (!Force && Rate == Timing->SampleRate) return;
  // Whole samples per millisecond: 44100 gives 44, because integer division drops the remainder.
  SamplesPerMs = Rate / 1000;
  SetSampleRate(Rate, Rate / 1000);
}

void AudioEffect::setBlockSize(int32_t Size) {
  // Taken under the global engine lock, as chunk saving is. The size is only recorded in
  // HostBlockSize here.
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  HostBlockSize = Size;
}

void AudioEffect::setBlockSizeAndSampleRate(int32_t BlockSize, float Rate) {
  // Block size is set first, then the rate, which may take the long-work path.
  setBlockSize(BlockSize);
  setSampleRate(Rate);
}

// The host reads the chunk after the call: the buffer stays until the next
// getChunk, and nothing else writes it (setChunk reads the host's data).
int32_t AudioEffect::getChunk(void** Data, bool IsPreset) {
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  // Clearing first leaves the buffer holding only this chunk. The lock keeps engine state steady
  // while SaveChunk writes it.
  ChunkBuffer.clear();
  const int32_t size = SaveChunk(ChunkBuffer, IsPreset);
  *Data = ChunkBuffer.data();
  return size;
}

// Null Data or a size of zero or less loads zero bytes. A refused load answers 0, which the
// dispatcher passes on to the host as 0.
int32_t AudioEffect::setChunk(const void* Data, int32_t Size, bool IsPreset) {
  // Read straight from the host's data: the buffer getChunk handed out may
  // still be in the host's hands.
  return LoadChunk(static_cast<const uint8_t*>(Data), Data && Size > 0 ? size_t(Size) : 0, IsPreset) ? Size : 0;
}

// The defaults write nothing, so output buffers keep whatever the host put in them.
void AudioEffect::process(float**, float**, int32_t) {}
void AudioEffect::processReplacing(float**, float**, int32_t) {}

void AudioEffect::TellHostAutomated(int32_t Index, float Value) {
  // The value goes through ClampNormalised before the host sees it.
  CallHost(audioMasterAutomate, Index, 0, nullptr, ClampNormalised(Value));
}

// ---- host requests ----------------------------------------------------------------

intptr_t AudioEffect::CallHost(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  // With no callback bound, every request answers 0, and the wrappers turn that into their neutral
  // results.
  return AudioMaster ? AudioMaster(&Effect, Opcode, Index, Value, Ptr, Opt) : 0;
}

int32_t AudioEffect::getMasterVersion() {
  const intptr_t v = CallHost(audioMasterVersion);
  // A host that answers 0 is treated as version 1.
  return v != 0 ? static_cast<int32_t>(v) : 1;
}

// The host answers 0 for a connected pin.
bool AudioEffect::isInputConnected(int32_t Input) {
  // Without a host, every pin counts as connected. Value 0 asks about an input and 1 about an
  // output.
  return !AudioMaster || CallHost(audioMasterPinConnected, Input, 0) == 0;
}

bool AudioEffect::isOutputConnected(int32_t Output) {
  return !AudioMaster || CallHost(audioMasterPinConnected, Output, 1) == 0;
}

// ---- AudioEffectX: dispatcher, opcodes 25-76 ------------------------------------------

intptr_t AudioEffectX::dispatcher(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  // Handles the higher opcodes and passes every unlisted one to AudioEffect::dispatcher, so base
  // operations are still reached through this override.
  char* text = static_cast<char*>(Ptr);
  switch (Opcode) {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(Ptr));
    case effCanBeAutomated: return canParameterBeAutomated(Index) ? 1 : 0;
    case effString2Parameter: return string2parameter(Index, text) ? 1 : 0;
    case effGetNumProgramCategories: return getNumCategories();
    case effGetProgramNameIndexed: return getProgramNameIndexed(static_cast<int32_t>(Value), Index, text) ? 1 : 0;
    case effCopyProgram: return copyProgram(Index) ? 1 : 0;
    // Connection changes are acknowledged with 1 whatever the override does.
    case effConnectInput: inputConnected(Index, Value != 0); return 1;
    case effConnectOutput: outputConnected(Index, Value != 0); return 1;
    case effGetInputProperties:
      return Ptr && getInputProperties(Index, static_cast<VstPinProperties*>(Ptr)) ? 1 : 0;
    case effGetOutputProperties:
      return Ptr && getOutputProperties(Index, static_cast<VstPinProperties*>(Ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetCurrentPosition:
    case effGetDestinationBuffer:
    case effOfflineNotify:
    case effOfflinePrepare:
    case effOfflineRun:
    case effProcessVarIo:
    // Opcodes this frame does not support answer 0.
    case effSetSpeakerArrangement: return 0;
    // Answers 1 even when setSampleRate drops an out-of-range rate.
    case effSetBlockSizeAndSampleRate: setBlockSizeAndSampleRate(static_cast<int32_t>(Value), Opt); return 1;
    case effSetBypass: return setBypass(Value != 0) ? 1 : 0;
    // A null text buffer answers 0 without calling the override.
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetErrorText: return 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(Index, Value, Ptr, Opt);
    // A null query is passed on as an empty string, so canDo overrides always get a C string.
    case effCanDo: return canDo(text ? text : "");
    case effGetTailSize:
    case effIdle:
    case effGetIcon:
    case effSetViewPosition:
    case effGetParameterProperties: return 0;
    // The answer is inverted, so keysRequired() returning true answers 0.
    case effKeysRequired: return keysRequired() ? 0 : 1;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
      // Index carries the character, Value the virtual key, and Opt the modifier as a float. An
      // Opt of 2.0 becomes modifier 2.
      VstKeyCode key{Index, static_cast<uint8_t>(Value), static_cast<uint8_t>(RoundInt(Opt))};
      return Opcode == effEditKeyDown ? onKeyDown(key) : onKeyUp(key);
    }
    case effSetEditKnobMode: return setKnobMode(static_cast<int32_t>(Value)) ? 1 : 0;
    case effGetMidiProgramName:
    case effGetMidiProgramCategory:
    case effHasMidiProgramsChanged:
    case effGetMidiKeyName: return 0;
    // -1 reports that there is no current MIDI program.
    case effGetCurrentMidiProgram: return -1;
    case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
    case effEndSetProgram: return endSetProgram() ? 1 : 0;
    case effGetSpeakerArrangement:
      // Both out-pointers the host supplies are cleared, so it is given no arrangement.
      if (Value) *reinterpret_cast<VstSpeakerArrangement**>(Value) = nullptr;
      if (Ptr) *static_cast<VstSpeakerArrangement**>(Ptr) = nullptr;
      return 0;
    case effShellGetNextPlugin:
    case effStartProcess:
    case effStopProcess:
    case effSetPanLaw: return 0;
    // The total is echoed back unchanged.
    case effSetTotalSampleToProcess: return Value;
    case effBeginLoadBank:
    case effBeginLoadProgram: return -1;
    default: return AudioEffect::dispatcher(Opcode, Index, Value, Ptr, Opt);
  }
}

// The category follows the synth flag: a plug-in marked with isSynth reports the synth category,
// and any other reports unknown.
int32_t AudioEffectX::getPlugCategory() { return (Effect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown; }

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t Filter) {
  // The host's integer answer is reinterpreted as a pointer, so 0, including when no host is
  // bound, becomes nullptr.
  return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, Filter));
}

double AudioEffectX::updateSampleRate() {
  const intptr_t rate = CallHost(audioMasterGetSampleRate);
  // Only a positive answer is applied, and setSampleRate still range-checks it. The engine's rate
  // is returned either way.
  if (rate > 0) setSampleRate(static_cast<float>(rate));
  return Timing->SampleRate;
}

int32_t AudioEffectX::updateBlockSize() {
  const intptr_t size = CallHost(audioMasterGetBlockSize);
  if (size > 0) setBlockSize(static_cast<int32_t>(size));
  // The engine's block size is returned, not the host's answer.
  return Timing->BlockSize;
}

// ---- speaker arrangements ------------------------------------------------------------

namespace {
// The byte offset where the speaker array starts, which lets indices run past the declared array.
constexpr size_t kArrangementHeader = offsetof(VstSpeakerArrangement, speakers);
// Caps the channel count at 65536, which bounds the allocation size.
constexpr int32_t kMaxSpeakers = 1 << 16;

// Speaker I of an arrangement that may hold more than the declared eight.
VstSpeakerProperties* SpeakerAt(VstSpeakerArrangement* A, int32_t I) {
  // Byte arithmetic from the header, so speaker 10 sits at kArrangementHeader + 10 *
  // sizeof(VstSpeakerProperties), even past the declared eight.
  return reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(A) + kArrangementHeader +
                                                 size_t(I) * sizeof(VstSpeakerProperties));
}
const VstSpeakerProperties* SpeakerAt(const VstSpeakerArrangement* A, int32_t I) {
  return reinterpret_cast<const VstSpeakerProperties*>(reinterpret_cast<const char*>(A) + kArrangementHeader +
                                                       size_t(I) * sizeof(VstSpeakerProperties));
}
}  // namespace

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement*& Arrangement, int32_t Channels) {
  // Frees any previous block first, so Arrangement must be null or come from this allocator.
  deallocateArrangement(Arrangement);
  // Negative counts become 0, and counts above kMaxSpeakers are capped.
  Channels = std::clamp(Channels, 0, kMaxSpeakers);
  // Never smaller than the declared record, so a 2-channel arrangement still gets the full fixed
  // struct.
  const size_t bytes = std::max(sizeof(VstSpeakerArrangement),
                                kArrangementHeader + size_t(Channels) * sizeof(VstSpeakerProperties));
  // calloc zeroes every speaker and the type field.
  Arrangement = static_cast<VstSpeakerArrangement*>(std::calloc(1, bytes));
  if (!Arrangement) return false;
  Arrangement->numChannels = Channels;
  return true;
}

void AudioEffectX::deallocateArrangement(VstSpeakerArrangement*& Arrangement) {
  std::free(Arrangement);
  Arrangement = nullptr;
}

void AudioEffectX::copySpeaker(VstSpeakerProperties* To, const VstSpeakerProperties* From) {
  if (!To || !From) return;
  To->azimuth = From->azimuth;
  To->elevation = From->elevation;
  To->radius = From->radius;
  To->reserved = From->reserved;
  // The name is copied up to its terminator, at most one byte short of the field, and is always
  // terminated. An unterminated source keeps its first sizeof-1 bytes.
  const void* end = std::memchr(From->name, 0, sizeof To->name - 1);
  const size_t n = end ? size_t(static_cast<const char*>(end) - From->name) : sizeof To->name - 1;
  std::memcpy(To->name, From->name, n);
  To->name[n] = '\0';
  To->type = From->type;
  std::memcpy(To->future, From->future, sizeof To->future);
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement*& To, const VstSpeakerArrangement* From) {
  // To is reallocated to From's channel count, clamped by allocateArrangement.
  if (!From || !allocateArrangement(To, From->numChannels)) return false;
  To->type = From->type;
  // The loop runs to To's clamped count, not From's raw count.
  for (int32_t i = 0; i < To->numChannels; ++i) copySpeaker(SpeakerAt(To, i), SpeakerAt(From, i));
  return true;
}

}  // namespace kestrel
