#pragma once
// The engine's driver: owns the top-level design list, runs the compile
// sequence, holds audio while the design changes, turns MIDI and host-time
// changes into voice changes and control updates, and runs one engine block
// followed by the two wall-clock ticks.
//
// Ticks: after every engine block the voice-reduction tick (every 40 ms of
// wall-clock time) and the meter tick (every 160 ms). Each is a pointer to
// either a no-op or the real tick, chosen by the compile, so a design
// without voice reduction or meters pays nothing. Time comes from a
// millisecond clock that tests can replace (SetClock).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp_control.h"
#include "engine/postback.h"
#include "engine/sp_list.h"
#include "engine/voices.h"

namespace kestrel {

class IPluginCore;
class TSPVoices;
class TSPMaster;

// The meter side of the master's meter tick: binding VU meters to their
// sources after a compile, posting a refresh from the audio thread to the
// window thread, and refreshing one meter there. Nothing is bound until the
// editor side installs one (SetMeterSink).
class IMeterSink {
 public:
  virtual ~IMeterSink() = default;
  // After every compile, for each VU meter: false leaves it out of the tick.
  virtual bool BindMeter(TSPBAse& Meter) = 0;
  // From the audio thread: post TSPMaster::kMeterRefreshCode to
  // TSPMaster::MeterRefreshPosted with the master as object, so the refresh
  // runs on the window thread. Must not block or allocate. False when nothing
  // was posted.
  virtual bool PostRefresh(TSPMaster& Master) = 0;
  // On the window thread, for every bound meter.
  virtual void UpdateMeter(TSPBAse& Meter) = 0;
};

class TSPMaster : public TDSPBaseControl {
 public:
  using TClock = std::function<uint32_t()>;
  using TTick = void (TSPMaster::*)();

  explicit TSPMaster(IPluginCore* Core = nullptr, TProcessorFactory* Factory = nullptr);
  ~TSPMaster() override;

  // ---- design lifetime
  void NewDesign();
  void ResetList();
  void DesignLoaded();
  void Compile();
  void CompileHeld();
  // Compiles only when the design changed since the last compile (or a
  // compile was put off while it loaded): the first audio block uses it.
  void CompileIfStale();
  // Between Begin and End, held compiles are put off and run once at the
  // outermost End: a program that moves several switches compiles once.
  void BeginCompileBatch() { ++CompileBatch; }
  void EndCompileBatch();
  void SetTiming(TDSPTimingInfo* Info) override;
  void ThemeChanged();

  // ---- audio hold: while held the core produces no design output
  void HoldAudio();
  void ReleaseAudio();

  // ---- running
  // One engine block: every plug-in output's run list, then voice ageing and
  // the wall-clock ticks.
  void RunBlock();
  void AdvanceVoices(int32_t N);
  // Voice reduction, then meters (part of RunBlock).
  void RunTicks();

  // ---- MIDI and host-time entry points (the plug-in's MIDI intake writes
  // ControllerValues / RPNValues / NRPNValues before calling the *Changed)
  void NoteOn(const TNoteEvent& Event);
  void NoteOff(const TNoteEvent& Event);
  void AllNotesOff(bool SetOff);
  // Clears every element, of every voice and nested design, whose state
  // holds a NaN or an infinity (the plug-in's resume).
  void RecoverNonFinite();
  void ControllerChanged(int Number);
  void RPNChanged(int Number);
  void NRPNChanged(int Number);
  void SetPitchBend(float V);
  void SetTickLength(float V);
  void SetTempo(float V);
  void SetTempoPercent(float V);
  void SetBeatsPerMeasure(float V);
  void SetBeatValue(float V);

  // ---- clock and meters
  // Replaces the millisecond clock and restarts both tick intervals from
  // its current reading.
  void SetClock(TClock Clock);
  uint32_t Now() const { return Clock(); }
  void SetMeterSink(IMeterSink* Sink) { MeterSink = Sink; }
  // The meter refresh, on the window thread; allows the next post.
  void RefreshMeters();
  // The postback handler of the meter tick's refresh: other codes are
  // ignored, and so is a master on its way out. The master's destructor
  // cancels the posts addressed to it.
  static constexpr int32_t kMeterRefreshCode = 1000;
  static void MeterRefreshPosted(void* Master, const TPostRecord& Record);

  static constexpr int kParameterCount = 16384;  // 14-bit RPN/NRPN numbers

  uint8_t ControllerValues[128] = {};
  bool ControllerUsed[128] = {};
  // kParameterCount entries each, allocated only while the design has RPN
  // (NRPN) processors; empty otherwise.
  std::vector<int16_t> RPNValues, NRPNValues;
  std::vector<uint8_t> RPNUsed, NRPNUsed;
  float PitchBend = 0.0f;
  float TickLength = 5.0f;
  float Tempo = 100.0f;
  float TempoPercent = 100.0f;
  float BeatsPerMeasure = 4.0f;
  float BeatValue = 4.0f;
  float UnusedHostValue = 0.0f;  // delivered by hosts, read by no processor

  IPluginCore* Core = nullptr;
  std::unique_ptr<TSPList> TopList;
  std::vector<TSPVoices*> VoicePools;
  std::vector<TSPBAse*> Outputs;
  int16_t HoldCount = 0;
  bool AudioHeld = false;
  int32_t LoadNesting = 0;
  int32_t CompileCount = 0;
  // Set whenever the cached processors are dropped, cleared by a compile.
  bool CompileStale = true;
  int32_t CompileBatch = 0;
  bool CompilePending = false;
  // Cleared by the audio thread's tick, set again by the window thread's
  // refresh.
  std::atomic<bool> MetersDirty{true};
  std::atomic<bool> Destroying{false};
  std::string DesignFileName = "Untitled.scd";

  // ---- per-block ticks
  TTick VoiceReductionTick = &TSPMaster::NoTick;
  TTick MeterTick = &TSPMaster::NoTick;
  uint32_t LastVoiceReductionTime = 0;
  uint32_t LastMeterTime = 0;
  static constexpr uint32_t kVoiceReductionIntervalMs = 40;
  static constexpr uint32_t kMeterIntervalMs = 160;

  // ---- processors by role, rebuilt by every compile
  std::vector<TSPBAse*> Gates, OneSampleDelays, NotePitches, Tempos, BeatValues, BeatsPerMeasures, NoteVelocities,
      TickLengths, PitchBends, Controllers, RPNs, NRPNs, VoiceReductions, Meters;

 private:
  void NoTick() {}
  void RunVoiceReductionTick();
  void RunMeterTick();
  void CollectRoles();
  void CollectTickUsers();
  void ForgetProcessors();
  static void Update(const std::vector<TSPBAse*>& Processors);
  void UpdateNumbered(const std::vector<TSPBAse*>& Processors, int Number);
  std::unique_ptr<TSPList> MakeTopList();

  TProcessorFactory* Factory = nullptr;
  TClock Clock;
  IMeterSink* MeterSink = nullptr;
};

}  // namespace kestrel
