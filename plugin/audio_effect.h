/*
 * Declares the VST 2 frame on top of TDSPBasePlugin, along with the identify code, the placeholder
 * unique ID and the VST version it reports. AudioEffect keeps the C record, the host callback, the
 * chunk buffer and the rate state as public fields. The record's flags and counts are edited
 * through setters that must run after Init, which resets the record. AudioEffectX adds overridable
 * defaults for the higher opcodes and thin inline wrappers that forward host requests through
 * CallHost. Static helpers handle heap-allocated speaker arrangements sized by channel count.
 */
#pragma once
// The generic VST 2 frame. AudioEffect fills the AEffect record the host
// holds, owns the five entry points and maps dispatcher opcodes 0-24 onto
// overridable operations; AudioEffectX maps opcodes 25-76. Every entry point
// switches the floating-point state for the call and restores the host's on
// the way out, and no exception ever travels back into the host.
#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "plugin/base_plugin.h"

namespace kestrel {

// Answered for effIdentify.
inline constexpr int32_t kIdentifyCode = vst2::FourCC('R', 'o', 'V', 'a');
// Init writes this until setUniqueID replaces it.
inline constexpr int32_t kPlaceholderUniqueId = vst2::FourCC('K', 's', 'V', 'c');
// The default getVstVersion answer.
inline constexpr int32_t kAnsweredVstVersion = 2300;

class AudioEffect : public TDSPBasePlugin {
 public:
  AudioEffect();
  ~AudioEffect() override;

  // Binds the host callback and fills the AEffect record.
  void Init(vst2::HostCallback Master, int32_t NumPrograms, int32_t NumParams);
  // The address handed to the host. It lives as long as the instance, which the effClose path
  // deletes.
  vst2::AEffect* getAeffect() { return &Effect; }
  // The instance behind an AEffect record (nullptr for a foreign record).
  static AudioEffect* FromEffect(vst2::AEffect* E);

  // Virtual so AudioEffectX can take the higher opcodes and defer the rest.
  virtual intptr_t dispatcher(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt);

  // ---- operations the dispatcher calls (opcodes 0-24)
  virtual void open() {}
  // By default close shuts the editor, and on effClose this runs just before the instance is
  // deleted.
  virtual void close() { editClose(); }
  // The dispatcher scales this by 32767, so a level of 1.0 answers 32767.
  virtual float getVu() { return 0.0f; }
  virtual void setSampleRate(float Rate);
  virtual void setBlockSize(int32_t Size);
  virtual void suspend() {}
  virtual void resume() {}
  virtual intptr_t editGetRect(void*) { return 0; }
  virtual intptr_t editOpen(void*) { return 0; }
  virtual void editClose() {}
  virtual void editIdle() {}
  // Hands the host the bank (or current program) as a chunk; answers its size.
  virtual int32_t getChunk(void** Data, bool IsPreset);
  // Loads Size bytes of host data; answers Size, or 0 when the chunk is refused.
  virtual int32_t setChunk(const void* Data, int32_t Size, bool IsPreset);
  virtual void process(float** Inputs, float** Outputs, int32_t SampleFrames);
  virtual void processReplacing(float** Inputs, float** Outputs, int32_t SampleFrames);

  // Applies a rate (whole Hz) when Force is set or it differs from the engine's.
  virtual void ApplySampleRate(int32_t Rate, bool Force);
  // Reached from effSetBlockSizeAndSampleRate, and applies the block size before the rate.
  void setBlockSizeAndSampleRate(int32_t BlockSize, float Rate);

  // ---- flags and values of the AEffect record
  void hasEditor(bool State) { SetFlag(vst2::effFlagsHasEditor, State); }
  // Each flag setter sets or clears one bit of Effect.flags. Init clears them all, so call these
  // after it.
  void hasClip(bool State) { SetFlag(vst2::effFlagsHasClip, State); }
  void hasVu(bool State) { SetFlag(vst2::effFlagsHasVu, State); }
  void canMono(bool State) { SetFlag(vst2::effFlagsCanMono, State); }
  void canProcessReplacing(bool State) { SetFlag(vst2::effFlagsCanReplacing, State); }
  void programsAreChunks(bool State) { SetFlag(vst2::effFlagsProgramChunks, State); }
  void setUniqueID(int32_t Id) { Effect.uniqueID = Id; }
  // Virtual so a subclass can react when its pin count changes.
  virtual void setNumInputs(int32_t N) { Effect.numInputs = N; }
  virtual void setNumOutputs(int32_t N) { Effect.numOutputs = N; }
  void setInitialDelay(int32_t Delay) { Effect.initialDelay = Delay; }
  void setRealtimeQualities(int32_t Q) { Effect.realQualities = Q; }
  void setOfflineQualities(int32_t Q) { Effect.offQualities = Q; }

  // audioMasterAutomate with the value the plug-in now holds.
  void TellHostAutomated(int32_t Index, float Value) override;

  // ---- host requests; each answers a neutral value without a callback
  intptr_t CallHost(int32_t Opcode, int32_t Index = 0, intptr_t Value = 0, void* Ptr = nullptr, float Opt = 0.0f);
  // Answers 1 when the host answers 0 or none is bound.
  int32_t getMasterVersion();
  // The host's answer, cast down, and 0 without a host.
  int32_t getCurrentUniqueId() { return int32_t(CallHost(vst2::audioMasterCurrentId)); }
  void masterIdle() { CallHost(vst2::audioMasterIdle); }
  // Without a host, both pin queries report connected.
  bool isInputConnected(int32_t Input);
  bool isOutputConnected(int32_t Output);

  // Counts come from the record, so they match what the host was told.
  int32_t HostParamCount() const override { return Effect.numParams; }
  int32_t HostProgramCount() const override { return Effect.numPrograms; }

  // Backing store whose data pointer getChunk hands the host, refilled by each save.
  std::vector<uint8_t> ChunkBuffer;
  // Null until Init binds a host, and CallHost checks it before every call.
  vst2::HostCallback AudioMaster = nullptr;
  // The record the host holds. Its object field points back at this instance.
  vst2::AEffect Effect{};
  // The last block size the host sent, stored under the engine lock and not passed on to the
  // engine timing by setBlockSize.
  int32_t HostBlockSize = 0;
  // False until the first accepted rate, which setSampleRate then forces through ApplySampleRate.
  bool SampleRateSeen = false;
  // Whole samples per millisecond, such as 48 at 48000 Hz. It holds kDefaultBlockSize until a rate
  // is applied.
  int32_t SamplesPerMs = kDefaultBlockSize;

 protected:
  // Bit is a mask. With State false, only those bits are cleared and the others stay.
  void SetFlag(int32_t Bit, bool State) {
    if (State) Effect.flags |= Bit;
    else Effect.flags &= ~Bit;
  }
  // Keeps numParams in step with the base plugin's ParamCount.
  void ParamCountChanged() override { Effect.numParams = ParamCount; }

 private:
  // Init stores the addresses of these five C entry points in the record.
  static intptr_t KESTREL_VSTCALL DispatchEntry(vst2::AEffect* E, int32_t Opcode, int32_t Index, intptr_t Value,
                                                void* Ptr, float Opt);
  static void KESTREL_VSTCALL ProcessEntry(vst2::AEffect* E, float** Inputs, float** Outputs, int32_t Frames);
  static void KESTREL_VSTCALL ProcessReplacingEntry(vst2::AEffect* E, float** Inputs, float** Outputs,
                                                    int32_t Frames);
  static void KESTREL_VSTCALL SetParameterEntry(vst2::AEffect* E, int32_t Index, float Value);
  static float KESTREL_VSTCALL GetParameterEntry(vst2::AEffect* E, int32_t Index);
};

class AudioEffectX : public AudioEffect {
 public:
  intptr_t dispatcher(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) override;

  // ---- operations the dispatcher calls (opcodes 25-76)
  virtual intptr_t processEvents(vst2::VstEvents*) { return 0; }
  // Parameters are automatable unless an override says otherwise.
  virtual bool canParameterBeAutomated(int32_t) { return true; }
  virtual bool string2parameter(int32_t, char*) { return false; }
  virtual int32_t getNumCategories() { return 1; }
  virtual void inputConnected(int32_t, bool) {}
  virtual void outputConnected(int32_t, bool) {}
  virtual bool getInputProperties(int32_t, vst2::VstPinProperties*) { return false; }
  virtual bool getOutputProperties(int32_t, vst2::VstPinProperties*) { return false; }
  // Derived from the synth flag.
  virtual int32_t getPlugCategory();
  virtual bool setBypass(bool) { return false; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual int32_t getVendorVersion() { return 0; }
  virtual intptr_t vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }
  virtual intptr_t canDo(const char*) { return 0; }
  // The dispatcher inverts this, so the default false answers 1.
  virtual bool keysRequired() { return false; }
  virtual int32_t getVstVersion() { return kAnsweredVstVersion; }
  virtual bool setKnobMode(int32_t) { return false; }
  // Key down answers -1 by default and key up answers 0.
  virtual intptr_t onKeyDown(vst2::VstKeyCode&) { return -1; }
  virtual intptr_t onKeyUp(vst2::VstKeyCode&) { return 0; }

  // ---- flags
  void isSynth(bool State) { SetFlag(vst2::effFlagsIsSynth, State); }
  // Each of these sets or clears one flag bit through SetFlag.
  void noSoundInStop(bool State) { SetFlag(vst2::effFlagsNoSoundInStop, State); }
  void isAsynchronous(bool State) { SetFlag(vst2::effFlagsExtIsAsync, State); }
  void hasExternalBuffer(bool State) { SetFlag(vst2::effFlagsExtHasBuffer, State); }

  // ---- host requests; each answers a neutral value without a callback
  intptr_t wantEvents(int32_t Filter = 1) { return CallHost(vst2::audioMasterWantMidi, 0, Filter); }
  // Filter tells the host which time fields to fill. Without a host this returns nullptr.
  vst2::VstTimeInfo* getTimeInfo(int32_t Filter);
  // Only an answer of exactly 1 counts as accepted.
  bool sendVstEventsToHost(vst2::VstEvents* Events) { return CallHost(vst2::audioMasterProcessEvents, 0, 0, Events) == 1; }
  bool setTime(vst2::VstTimeInfo* Info, int32_t Filter) { return CallHost(vst2::audioMasterSetTime, 0, Filter, Info) != 0; }
  int32_t tempoAt(int32_t Position) { return int32_t(CallHost(vst2::audioMasterTempoAt, 0, Position)); }
  int32_t getNumAutomatableParameters() { return int32_t(CallHost(vst2::audioMasterGetNumAutomatableParameters)); }
  int32_t getParameterQuantization() { return int32_t(CallHost(vst2::audioMasterGetParameterQuantization)); }
  bool ioChanged() { return CallHost(vst2::audioMasterIOChanged) != 0; }
  bool needIdle() { return CallHost(vst2::audioMasterNeedIdle) != 0; }
  // Width travels as Index and Height as Value.
  bool sizeWindow(int32_t Width, int32_t Height) { return CallHost(vst2::audioMasterSizeWindow, Width, Height) != 0; }
  // Asks the host for its rate (block size); a positive answer is applied.
  // Both answer the engine's value.
  double updateSampleRate();
  int32_t updateBlockSize();
  int32_t getInputLatency() { return int32_t(CallHost(vst2::audioMasterGetInputLatency)); }
  int32_t getOutputLatency() { return int32_t(CallHost(vst2::audioMasterGetOutputLatency)); }
  // The host's answer is reinterpreted as a pointer, which is nullptr without a host.
  vst2::AEffect* getPreviousPlug(int32_t Input) {
    return reinterpret_cast<vst2::AEffect*>(CallHost(vst2::audioMasterGetPreviousPlug, 0, Input));
  }
  vst2::AEffect* getNextPlug(int32_t Output) {
    return reinterpret_cast<vst2::AEffect*>(CallHost(vst2::audioMasterGetNextPlug, 0, Output));
  }
  int32_t willProcessReplacing() { return int32_t(CallHost(vst2::audioMasterWillReplaceOrAccumulate)); }
  int32_t getCurrentProcessLevel() { return int32_t(CallHost(vst2::audioMasterGetCurrentProcessLevel)); }
  int32_t getAutomationState() { return int32_t(CallHost(vst2::audioMasterGetAutomationState)); }
  // NewFileCount travels as Index, FileCount as Value, and Files as Ptr.
  bool offlineStart(void* Files, int32_t FileCount, int32_t NewFileCount) {
    return CallHost(vst2::audioMasterOfflineStart, NewFileCount, FileCount, Files) != 0;
  }
  bool offlineRead(void* Task, int32_t Option, bool ReadSource) {
    // ReadSource is sent as Index 1 or 0.
    return CallHost(vst2::audioMasterOfflineRead, ReadSource, Option, Task) != 0;
  }
  bool offlineWrite(void* Task, int32_t Option) { return CallHost(vst2::audioMasterOfflineWrite, 0, Option, Task) != 0; }
  int32_t offlineGetCurrentPass() { return int32_t(CallHost(vst2::audioMasterOfflineGetCurrentPass)); }
  int32_t offlineGetCurrentMetaPass() { return int32_t(CallHost(vst2::audioMasterOfflineGetCurrentMetaPass)); }
  // The rate goes in the Opt float slot.
  void setOutputSampleRate(float Rate) { CallHost(vst2::audioMasterSetOutputSampleRate, 0, 0, nullptr, Rate); }
  vst2::VstSpeakerArrangement* getOutputSpeakerArrangement() {
    return reinterpret_cast<vst2::VstSpeakerArrangement*>(CallHost(vst2::audioMasterGetOutputSpeakerArrangement));
  }
  vst2::VstSpeakerArrangement* getInputSpeakerArrangement() {
    return reinterpret_cast<vst2::VstSpeakerArrangement*>(CallHost(vst2::audioMasterGetInputSpeakerArrangement));
  }
  bool getHostVendorString(char* Text) { return CallHost(vst2::audioMasterGetVendorString, 0, 0, Text) != 0; }
  bool getHostProductString(char* Text) { return CallHost(vst2::audioMasterGetProductString, 0, 0, Text) != 0; }
  int32_t getHostVendorVersion() { return int32_t(CallHost(vst2::audioMasterGetVendorVersion)); }
  intptr_t hostVendorSpecific(int32_t Index, intptr_t Value, void* Ptr, float Opt) {
    return CallHost(vst2::audioMasterVendorSpecific, Index, Value, Ptr, Opt);
  }
  int32_t canHostDo(const char* Text) {
    // Const is cast away to fit the callback's untyped Ptr slot.
    return int32_t(CallHost(vst2::audioMasterCanDo, 0, 0, const_cast<char*>(Text)));
  }
  int32_t getHostLanguage() { return int32_t(CallHost(vst2::audioMasterGetLanguage)); }
  // Reinterpreted from the host's answer, and nullptr when no host is bound.
  const char* getDirectory() { return reinterpret_cast<const char*>(CallHost(vst2::audioMasterGetDirectory)); }
  bool updateDisplay() { return CallHost(vst2::audioMasterUpdateDisplay) != 0; }
  // Both edit brackets send the parameter number as Index.
  bool beginEdit(int32_t Index) { return CallHost(vst2::audioMasterBeginEdit, Index) != 0; }
  bool endEdit(int32_t Index) { return CallHost(vst2::audioMasterEndEdit, Index) != 0; }
  bool openFileSelector(void* Select) { return CallHost(vst2::audioMasterOpenFileSelector, 0, 0, Select) != 0; }
  bool closeFileSelector(void* Select) { return CallHost(vst2::audioMasterCloseFileSelector, 0, 0, Select) != 0; }
  bool getChunkFile(char* Path) { return CallHost(vst2::audioMasterGetChunkFile, 0, 0, Path) != 0; }

  // ---- speaker arrangements
  // Allocates a zeroed arrangement for Channels speakers (never smaller than
  // the declared record) and stores the count; false when out of memory.
  static bool allocateArrangement(vst2::VstSpeakerArrangement*& Arrangement, int32_t Channels);
  // Frees the block and nulls the pointer, so a repeat call frees nothing.
  static void deallocateArrangement(vst2::VstSpeakerArrangement*& Arrangement);
  // Copies every field, cutting the name to fit and always terminating it. A null on either side
  // does nothing.
  static void copySpeaker(vst2::VstSpeakerProperties* To, const vst2::VstSpeakerProperties* From);
  // Reallocates To to From's channel count, then copies the type and each speaker. Returns false
  // for a null From or a failed allocation.
  static bool matchArrangement(vst2::VstSpeakerArrangement*& To, const vst2::VstSpeakerArrangement* From);
};

}  // namespace kestrel
