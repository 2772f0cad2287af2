#pragma once
// The engine's driver: owns the top-level design list, runs the compile
// sequence, holds audio while the design changes and runs one engine block.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp_control.h"
#include "engine/sp_list.h"
#include "engine/voices.h"

namespace kestrel {

class IPluginCore;
class TSPVoices;

class TSPMaster : public TDSPBaseControl {
 public:
  explicit TSPMaster(IPluginCore* Core = nullptr, TProcessorFactory* Factory = nullptr);
  ~TSPMaster() override;

  // ---- design lifetime
  void NewDesign();
  void ResetList();
  void DesignLoaded();
  void Compile();
  void CompileHeld();
  void SetTiming(TDSPTimingInfo* Info) override;

  // ---- audio hold: while held the core produces no design output
  void HoldAudio();
  void ReleaseAudio();

  // ---- running
  // One engine block: every plug-in output's run list, then voice ageing and
  // the wall-clock ticks.
  void RunBlock();
  void AdvanceVoices(int32_t N);

  // ---- MIDI and host-time entry points (the plug-in's MIDI intake writes
  // ControllerValues / RPNValues / NRPNValues before calling the *Changed)
  void NoteOn(const TNoteEvent& Event);
  void NoteOff(const TNoteEvent& Event);
  void AllNotesOff(bool SetOff);
  void ControllerChanged(int Number);
  void RPNChanged(int Number);
  void NRPNChanged(int Number);
  void SetPitchBend(float V);
  void SetTickLength(float V);
  void SetTempo(float V);
  void SetTempoPercent(float V);
  void SetBeatsPerMeasure(float V);
  void SetBeatValue(float V);

  uint8_t ControllerValues[128] = {};
  bool ControllerUsed[128] = {};
  // 16,384 entries each, allocated only while the design has RPN (NRPN)
  // processors; empty otherwise.
  std::vector<int16_t> RPNValues, NRPNValues;
  std::vector<uint8_t> RPNUsed, NRPNUsed;
  float PitchBend = 0.0f;
  float TickLength = 5.0f;
  float Tempo = 100.0f;
  float TempoPercent = 100.0f;
  float BeatsPerMeasure = 4.0f;
  float BeatValue = 4.0f;

  IPluginCore* Core = nullptr;
  std::unique_ptr<TSPList> TopList;
  std::vector<TSPVoices*> VoicePools;
  std::vector<TSPBAse*> Outputs;
  int16_t HoldCount = 0;
  bool AudioHeld = false;
  int32_t LoadNesting = 0;
  int32_t CompileCount = 0;
  bool MetersDirty = true;
  std::string DesignFileName = "Untitled.scd";

 private:
  TProcessorFactory* Factory = nullptr;
  std::unique_ptr<TSPList> MakeTopList();
};

}  // namespace kestrel
