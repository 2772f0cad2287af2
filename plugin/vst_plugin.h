#pragma once
// The audio path. The host calls with blocks of any length; the engine runs
// in blocks of one millisecond:
//
//   instrument: the engine runs until it is one engine block ahead of the
//               host's demand, writing an output ring per host channel;
//               the host's block is read straight back (no latency).
//   effect:     host input goes straight into the input channels' blocks;
//               each time a block is full the engine runs, and the host
//               gets the output channels' blocks one engine block later
//               (the fixed latency, reported to the host as the initial
//               delay). No ring: every sample is copied once in and once
//               out.
//
// After 2048 ms without activity (no note, no non-zero input, no output
// above 0.00001) the engine sleeps: time still advances, with silence.
// Host blocks longer than the rings allow are processed in slices.
#include <cstdint>
#include <vector>

#include "engine/core_interface.h"
#include "plugin/vst_base.h"

namespace kestrel {

class TOutPutChannelSum;

inline constexpr int32_t kRingLength = 8096;
inline constexpr double kSleepAfterMs = 2048.0;
inline constexpr float kOutputActivity = 0.00001f;

struct TRingBuffer {
  std::vector<float> Buffer = std::vector<float>(kRingLength);
  int32_t WriteIndex = 0;
  int32_t ReadIndex = 0;
};

// One plug-in channel pair: its channel processor and whether it plays.
struct TInputOutputs {
  TSPBAse* Processor = nullptr;
  bool Enabled = true;
};

class TDSPVSTPlugin : public TDSPVSTBase, public IPluginCore {
 public:
  TDSPVSTPlugin();
  ~TDSPVSTPlugin() override;

  // Binds the host and sets the neutral flags; the core loads the design.
  virtual void SetupPlugin(vst2::HostCallback AudioMaster);
  virtual void BuildParameterTable() {}

  // ---- IPluginCore
  TDSPTimingInfo* CoreTiming() override { return Timing; }
  void AddOutputChannel(TSPBAse* Processor) override;
  void AddInputChannel(TSPBAse* Processor) override;
  // One override for both bases: controls reach the host through the
  // parameter table's path.
  void ControlChanged(int32_t Index, bool Automate) override;
  void BeginEdit(int32_t Index) override { beginEdit(Index); }
  void EndEdit(int32_t Index) override { endEdit(Index); }

  // ---- host entries
  void process(float** Inputs, float** Outputs, int32_t Frames) override;
  void processReplacing(float** Inputs, float** Outputs, int32_t Frames) override;
  void suspend() override;
  void resume() override;
  void setNumInputs(int32_t N) override;
  void setNumOutputs(int32_t N) override;
  void SetTiming(TDSPTimingInfo* Info) override;

  // ---- one host block
  void ProcessHostBlock(float** Inputs, float** Outputs, bool Replacing, int32_t Frames);
  virtual bool PrepareBlock();
  // Applies the program with the master's compiles batched into one.
  void ApplyProgram() override;
  virtual void GetHostTime();
  void RunEngineBlock();
  void ResetRings();
  bool Asleep() const;
  // Samples the output trails the input: one engine block for an effect,
  // none for an instrument.
  int32_t EngineLatency() const;

  std::vector<TInputOutputs> OutputChannels;
  std::vector<TInputOutputs> InputChannels;
  std::vector<TRingBuffer> OutputRings;
  int32_t EnginePos = 0;
  // The effect path: frames of the current engine block taken so far, and
  // whether the last engine block ran (or the engine slept through it).
  int32_t BlockPos = 0;
  bool LastBlockRan = false;
  std::vector<float*> InputBlocks;
  std::vector<const float*> OutputBlocks;
  bool NeedsRestart = true;
  bool Started = false;
  // Host time as last fetched.
  float Tempo = 120.0f;
  float TickLength = 0.0f;
  float TempoPercent = 100.0f;
  bool TempoValid = false;
  uint8_t BeatsPerMeasure = 4;
  uint8_t BeatValue = 4;
  bool SignatureValid = false;
  float PitchBendRange = 2.0f;

 protected:
  // Host time went to the engine (the core passes it to the master).
  virtual void HostTimeChanged() {}

 private:
  // The initial delay follows the latency; TellHost: ask the host to read
  // it again (a sample-rate change after the host has the plug-in).
  void UpdateLatency(bool TellHost);
  void ProcessSlice(float** Inputs, float** Outputs, bool Replacing, int32_t Frames);
  void SilenceOutputs(float** Outputs, int32_t Frames);
  void InstrumentPath(float** Outputs, bool Replacing, int32_t Frames);
  void EffectPath(float** Inputs, float** Outputs, bool Replacing, int32_t Frames);
  // The effect path's halves for N frames from host frame From, at
  // BlockPos of the engine block: each answers whether it met sound, when
  // asked to look (Listen, Watch).
  bool TakeInput(float** Inputs, int32_t From, int32_t N, bool Listen);
  bool GiveOutput(float** Outputs, bool Replacing, int32_t From, int32_t N, bool Watch);
  // Where each host input goes (its channel's block, or nowhere) and where
  // each host output comes from (the last engine block of its channel, or
  // silence).
  void BindInputBlocks();
  void BindOutputBlocks();
  // Output pair K's channel processor when it plays, else none.
  const TOutPutChannelSum* PlayingOutput(size_t K) const;
  // The engine block into the output rings, or silence in its place.
  void WriteEngineOutputs(bool Silent);
  void ReadOutputs(float** Outputs, int32_t Frames, bool Replacing);
  std::vector<float*> SliceIn, SliceOut;
};

}  // namespace kestrel
