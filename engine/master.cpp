#include "engine/master.h"

#include "engine/core_interface.h"
#include "engine/voices.h"

namespace kestrel {

namespace {
// Restores a counter on every path out of a scope, exceptions included.
struct TNestingGuard {
  int32_t& Counter;
  explicit TNestingGuard(int32_t& C) : Counter(C) { ++Counter; }
  ~TNestingGuard() { --Counter; }
};
}  // namespace

TSPMaster::TSPMaster(IPluginCore* CoreIn, TProcessorFactory* FactoryIn) : Core(CoreIn), Factory(FactoryIn) {
  SharesTiming = true;
  if (Core) Timing = Core->CoreTiming();
  TopList = MakeTopList();
}

TSPMaster::~TSPMaster() {
  TopList.reset();
  VoicePools.clear();
}

std::unique_ptr<TSPList> TSPMaster::MakeTopList() {
  auto list = std::make_unique<TSPList>(this, nullptr, Factory);
  list->SetIsTopLevel(true);
  list->OwnVoicePool->SetTiming(Timing);
  return list;
}

void TSPMaster::NewDesign() {
  VoicePools.clear();
  Outputs.clear();
  HoldAudio();
  try {
    TopList = MakeTopList();
    DesignLoaded();
    DesignFileName = "Untitled.scd";
  } catch (...) {
    ReleaseAudio();
    throw;
  }
  ReleaseAudio();
}

void TSPMaster::ResetList() {
  Outputs.clear();
  VoicePools.clear();
  TopList = MakeTopList();
}

void TSPMaster::DesignLoaded() {
  {
    TNestingGuard guard(LoadNesting);
    TopList->Broadcast(msg::DesignLoaded);
    TopList->VoiceMessage(1999, 0, 0, nullptr);
    TopList->VoiceMessage(2002, 0, 0, Timing);
  }
  VoicePools.clear();
  TopList->AddVoicePools(VoicePools);
  Compile();
}

void TSPMaster::Compile() {
  if (LoadNesting > 0) return;
  ++CompileCount;
  MetersDirty = true;
  TSPList& top = *TopList;
  top.Broadcast(msg::ResetCompile);
  top.VoiceMessage(1999, 0, 0, nullptr);
  top.ResolveFromOutputs();
  top.Broadcast(msg::Link);
  top.Broadcast(msg::BuildConsumers);
  top.MarkFeedbackFromOutputs();
  top.CompileOutputs();
  top.Broadcast(msg::NonCriticalUpdate);
  top.Broadcast(msg::CompileDone);
  VoicePools.clear();
  top.AddVoicePools(VoicePools);
  Outputs = top.OutputProcessors();
}

void TSPMaster::CompileHeld() {
  HoldAudio();
  try {
    Compile();
  } catch (...) {
    ReleaseAudio();
    throw;
  }
  ReleaseAudio();
}

void TSPMaster::SetTiming(TDSPTimingInfo* Info) {
  TDSPBaseControl::SetTiming(Info);
  TopList->VoiceMessage(2002, 0, 0, Timing);
  TopList->Broadcast(msg::SetTiming, reinterpret_cast<intptr_t>(Timing));
  CompileHeld();
}

void TSPMaster::HoldAudio() {
  ++HoldCount;
  if (Core) Core->SuspendAudio();
  AudioHeld = HoldCount > 0;
}

void TSPMaster::ReleaseAudio() {
  if (HoldCount > 0) --HoldCount;
  if (HoldCount == 0) {
    AudioHeld = false;
    if (Core) Core->ResumeAudio();
  }
}

void TSPMaster::RunBlock() {
  for (TSPBAse* out : Outputs) out->RunList();
  AdvanceVoices(Timing->BlockSize);
}

void TSPMaster::AdvanceVoices(int32_t N) {
  for (TSPVoices* pool : VoicePools) pool->AdvanceAge(N);
}

// ---- MIDI and host time ------------------------------------------------------
// Voice allocation is complete; the updates of the MIDI processors that
// present these values join with those processors.

void TSPMaster::NoteOn(const TNoteEvent& Event) {
  for (TSPVoices* pool : VoicePools) pool->NoteOn(Event);
}

void TSPMaster::NoteOff(const TNoteEvent& Event) {
  for (TSPVoices* pool : VoicePools) pool->NoteOff(Event);
}

void TSPMaster::AllNotesOff(bool SetOff) {
  MetersDirty = true;
  for (TSPVoices* pool : VoicePools) pool->AllNotesOff(SetOff);
}

void TSPMaster::ControllerChanged(int) {}
void TSPMaster::RPNChanged(int) {}
void TSPMaster::NRPNChanged(int) {}

void TSPMaster::SetPitchBend(float V) { PitchBend = V < -8192.0f ? -8192.0f : (V > 8191.0f ? 8191.0f : V); }
void TSPMaster::SetTickLength(float V) { TickLength = V; }
void TSPMaster::SetTempo(float V) { Tempo = V; }
void TSPMaster::SetTempoPercent(float V) { TempoPercent = V; }
void TSPMaster::SetBeatsPerMeasure(float V) { BeatsPerMeasure = V; }
void TSPMaster::SetBeatValue(float V) { BeatValue = V; }

}  // namespace kestrel
