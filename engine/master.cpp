#include "engine/master.h"

#include <algorithm>
#include <cmath>

#include "engine/core_interface.h"
#include "engine/factory.h"
#include "engine/voices.h"
#include "platform/clock.h"

namespace kestrel {

namespace {
// Restores a counter on every path out of a scope, exceptions included.
struct TNestingGuard {
  int32_t& Counter;
  explicit TNestingGuard(int32_t& C) : Counter(C) { ++Counter; }
  ~TNestingGuard() { --Counter; }
};

inline constexpr int32_t kVUMeterType = 149;

// Marks the numbers of Processors in a 14-bit table pair, creating the pair
// on first need and dropping it when no processor uses it.
void PrepareParameterTables(const std::vector<TSPBAse*>& Processors, std::vector<uint8_t>& Used,
                            std::vector<int16_t>& Values) {
  if (Processors.empty()) {
    std::vector<uint8_t>().swap(Used);
    std::vector<int16_t>().swap(Values);
    return;
  }
  Used.assign(TSPMaster::kParameterCount, 0);
  Values.resize(TSPMaster::kParameterCount, 0);
  for (const TSPBAse* p : Processors) {
    const int32_t n = p->FollowedNumber();
    if (n >= 0 && n < TSPMaster::kParameterCount) Used[static_cast<size_t>(n)] = 1;
  }
}
}  // namespace

TSPMaster::TSPMaster(IPluginCore* CoreIn, TProcessorFactory* FactoryIn)
    : Core(CoreIn), Factory(FactoryIn), Clock(&MillisecondClock) {
  SharesTiming = true;
  if (Core) Timing = Core->CoreTiming();
  LastVoiceReductionTime = LastMeterTime = Clock();
  TopList = MakeTopList();
}

TSPMaster::~TSPMaster() {
  Destroying = true;
  // Waits for a refresh already running on the window thread.
  CancelPostBacks(&TSPMaster::MeterRefreshPosted, this);
  ForgetProcessors();
  TopList.reset();
}

std::unique_ptr<TSPList> TSPMaster::MakeTopList() {
  auto list = std::make_unique<TSPList>(this, nullptr, Factory);
  list->SetIsTopLevel(true);
  list->OwnVoicePool->SetTiming(Timing);
  return list;
}

// Every cached pointer into the design goes before the design does.
void TSPMaster::ForgetProcessors() {
  CompileStale = true;
  VoicePools.clear();
  Outputs.clear();
  for (auto* v : {&Gates, &OneSampleDelays, &NotePitches, &Tempos, &BeatValues, &BeatsPerMeasures, &NoteVelocities,
                  &TickLengths, &PitchBends, &Controllers, &RPNs, &NRPNs, &VoiceReductions, &Meters})
    v->clear();
  VoiceReductionTick = &TSPMaster::NoTick;
  MeterTick = &TSPMaster::NoTick;
}

void TSPMaster::NewDesign() {
  ForgetProcessors();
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
  ForgetProcessors();
  TopList = MakeTopList();
}

void TSPMaster::DesignLoaded() {
  {
    TNestingGuard guard(LoadNesting);
    // Before any processor code runs: a record that left a processor
    // without its ports (a corrupt design) must not reach it.
    TopList->SkipIncompleteProcessors();
    TopList->Broadcast(msg::DesignLoaded);
    TopList->VoiceMessage(1999, 0, 0, nullptr);
    TopList->VoiceMessage(2002, 0, 0, Timing);
  }
  VoicePools.clear();
  TopList->AddVoicePools(VoicePools);
  Compile();
}

void TSPMaster::Compile() {
  if (LoadNesting > 0) {
    // Processors may come and go while loading: keep no pointer to them
    // until the compile that ends the load.
    ForgetProcessors();
    return;
  }
  ++CompileCount;
  MetersDirty = true;
  TSPList& top = *TopList;
  // Designs reach the compile by other routes than the loader too.
  top.SkipIncompleteProcessors();
  top.Broadcast(msg::ResetCompile);
  CollectRoles();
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
  CollectTickUsers();
  CompileStale = false;
}

void TSPMaster::CollectRoles() {
  const TSPList& top = *TopList;
  auto collect = [&](int32_t TypeId, std::vector<TSPBAse*>& Result) {
    Result.clear();
    top.CollectByType(TypeId, Result);
  };
  collect(type_id::Gate, Gates);
  collect(type_id::OneSampleDelay, OneSampleDelays);
  collect(type_id::NotePitch, NotePitches);
  collect(type_id::Tempo, Tempos);
  collect(type_id::BeatValue, BeatValues);
  collect(type_id::BeatsPerMeasure, BeatsPerMeasures);
  collect(type_id::NoteVelocity, NoteVelocities);
  collect(type_id::TickLength, TickLengths);
  collect(type_id::PitchBend, PitchBends);
  collect(type_id::MidiController, Controllers);
  collect(type_id::MidiRPN, RPNs);
  collect(type_id::MidiNRPN, NRPNs);

  std::fill(std::begin(ControllerUsed), std::end(ControllerUsed), false);
  for (const TSPBAse* c : Controllers) {
    const int32_t n = c->FollowedNumber();
    if (n >= 0 && n < 128) ControllerUsed[n] = true;
  }
  PrepareParameterTables(RPNs, RPNUsed, RPNValues);
  PrepareParameterTables(NRPNs, NRPNUsed, NRPNValues);
}

void TSPMaster::CollectTickUsers() {
  // Registrations are counted afresh: every voice reduction that links
  // adds itself to its pool's voices again.
  for (TSPVoices* pool : VoicePools)
    for (auto& v : pool->Voice) v->ReductionUsers = v->ReductionHits = 0;
  // A private factory may put another class under the well-known id: it
  // links nothing and stays out of the tick.
  std::vector<TSPBAse*> found;
  TopList->CollectByType(type_id::VoiceReduction, found);
  VoiceReductions.clear();
  for (TSPBAse* vr : found)
    if (vr->LinkVoiceWatch()) VoiceReductions.push_back(vr);
  VoiceReductionTick = VoiceReductions.empty() ? &TSPMaster::NoTick : &TSPMaster::RunVoiceReductionTick;

  Meters.clear();
  if (MeterSink) {
    std::vector<TSPBAse*> meters;
    TopList->CollectByType(kVUMeterType, meters);
    for (TSPBAse* m : meters)
      if (MeterSink->BindMeter(*m)) Meters.push_back(m);
  }
  MeterTick = Meters.empty() ? &TSPMaster::NoTick : &TSPMaster::RunMeterTick;
}

void TSPMaster::CompileHeld() {
  if (CompileBatch > 0) {
    CompilePending = true;
    return;
  }
  HoldAudio();
  try {
    Compile();
  } catch (...) {
    ReleaseAudio();
    throw;
  }
  ReleaseAudio();
}

void TSPMaster::EndCompileBatch() {
  if (CompileBatch > 0 && --CompileBatch == 0 && CompilePending) {
    CompilePending = false;
    CompileHeld();
  }
}

void TSPMaster::CompileIfStale() {
  if (CompileStale) CompileHeld();
}

void TSPMaster::SetTiming(TDSPTimingInfo* Info) {
  TDSPBaseControl::SetTiming(Info);
  TopList->VoiceMessage(2002, 0, 0, Timing);
  TopList->Broadcast(msg::SetTiming, reinterpret_cast<intptr_t>(Timing));
  CompileHeld();
}

void TSPMaster::ThemeChanged() {
  if (LoadNesting == 0) TopList->Broadcast(msg::ThemeChanged);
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

// ---- running -----------------------------------------------------------------

void TSPMaster::RunBlock() {
  for (TSPBAse* out : Outputs) out->RunList();
  AdvanceVoices(Timing->BlockSize);
  RunTicks();
}

void TSPMaster::AdvanceVoices(int32_t N) {
  for (TSPVoices* pool : VoicePools) pool->AdvanceAge(N);
}

void TSPMaster::RunTicks() {
  (this->*VoiceReductionTick)();
  (this->*MeterTick)();
}

void TSPMaster::SetClock(TClock NewClock) {
  Clock = NewClock ? std::move(NewClock) : TClock(&MillisecondClock);
  LastVoiceReductionTime = LastMeterTime = Clock();
}

// Unsigned differences stay right when the millisecond counter wraps.
void TSPMaster::RunVoiceReductionTick() {
  const uint32_t now = Clock();
  if (now - LastVoiceReductionTime <= kVoiceReductionIntervalMs) return;
  LastVoiceReductionTime = now;
  // Hits count per check: a voice goes off only when every watcher found it
  // silent in this same check.
  for (TSPVoices* pool : VoicePools)
    for (auto& v : pool->Voice) v->ReductionHits = 0;
  for (TSPBAse* vr : VoiceReductions) vr->CheckVoices();
}

void TSPMaster::RunMeterTick() {
  if (Destroying || !MeterSink) return;
  const uint32_t now = Clock();
  if (now - LastMeterTime <= kMeterIntervalMs) return;
  LastMeterTime = now;
  // One refresh in flight at most: RefreshMeters sets the flag again.
  if (!MetersDirty) return;
  MetersDirty = false;
  // A post that could not be made is tried again on the next tick.
  if (!MeterSink->PostRefresh(*this)) MetersDirty = true;
}

void TSPMaster::MeterRefreshPosted(void* Object, const TPostRecord& Record) {
  if (Record.Code != kMeterRefreshCode || !Object) return;
  static_cast<TSPMaster*>(Object)->RefreshMeters();
}

void TSPMaster::RefreshMeters() {
  if (Destroying) return;
  if (MeterSink)
    for (TSPBAse* m : Meters) MeterSink->UpdateMeter(*m);
  MetersDirty = true;
}

// ---- MIDI and host time ------------------------------------------------------

void TSPMaster::Update(const std::vector<TSPBAse*>& Processors) {
  for (TSPBAse* p : Processors) p->NonCriticalUpdate();
}

void TSPMaster::UpdateNumbered(const std::vector<TSPBAse*>& Processors, int Number) {
  for (TSPBAse* p : Processors)
    if (p->FollowedNumber() == Number) p->NonCriticalUpdate();
}

namespace {
void RecoverList(TSPList& List) {
  for (const auto& p : List.Processors) {
    if (const auto* sp = dynamic_cast<const TSignalProcessor*>(p.get()))
      for (int v = 0; v < kMaxVoices; ++v)
        if (TDSPControl* e = sp->Element(v); e && !e->StateFinite()) {
          e->ClearStuckState();
          // Its last block is stale now; an own block is cleared with it.
          if (e->OutBuffer && e->OutBuffer == e->OutBufferMem.Data())
            std::fill_n(e->OutBuffer, e->OutBufferMem.Bytes() / 4, 0.0f);
        }
    if (TSPList* inner = p->InnerList()) RecoverList(*inner);
  }
}
}  // namespace

void TSPMaster::RecoverNonFinite() {
  if (TopList) RecoverList(*TopList);
}

void TSPMaster::NoteOn(const TNoteEvent& Event) {
  for (TSPVoices* pool : VoicePools) pool->NoteOn(Event);
  Update(Gates);
  Update(NotePitches);
  Update(NoteVelocities);
  Update(OneSampleDelays);
}

void TSPMaster::NoteOff(const TNoteEvent& Event) {
  for (TSPVoices* pool : VoicePools) pool->NoteOff(Event);
  Update(Gates);
  Update(NoteVelocities);
}

void TSPMaster::AllNotesOff(bool SetOff) {
  MetersDirty = true;
  for (TSPVoices* pool : VoicePools) pool->AllNotesOff(SetOff);
  Update(Gates);
  Update(NotePitches);
  Update(NoteVelocities);
}

void TSPMaster::ControllerChanged(int Number) {
  if (Number < 0 || Number >= 128 || !ControllerUsed[Number]) return;
  UpdateNumbered(Controllers, Number);
}

void TSPMaster::RPNChanged(int Number) {
  if (Number < 0 || static_cast<size_t>(Number) >= RPNUsed.size() || !RPNUsed[static_cast<size_t>(Number)]) return;
  UpdateNumbered(RPNs, Number);
}

void TSPMaster::NRPNChanged(int Number) {
  if (Number < 0 || static_cast<size_t>(Number) >= NRPNUsed.size() || !NRPNUsed[static_cast<size_t>(Number)]) return;
  UpdateNumbered(NRPNs, Number);
}

void TSPMaster::SetPitchBend(float V) {
  // Not a number means no bend.
  PitchBend = std::isnan(V) ? 0.0f : std::clamp(V, -8192.0f, 8191.0f);
  Update(PitchBends);
}

namespace {
// Stores V and answers true when it differs from the stored value.
bool Changed(float& Stored, float V) {
  if (Stored == V) return false;
  Stored = V;
  return true;
}
}  // namespace

void TSPMaster::SetTickLength(float V) {
  if (Changed(TickLength, V)) Update(TickLengths);
}

void TSPMaster::SetTempo(float V) {
  if (Changed(Tempo, V)) Update(Tempos);
}

void TSPMaster::SetTempoPercent(float V) {
  if (Changed(TempoPercent, V)) Update(Tempos);
}

void TSPMaster::SetBeatsPerMeasure(float V) {
  if (Changed(BeatsPerMeasure, V)) Update(BeatsPerMeasures);
}

void TSPMaster::SetBeatValue(float V) {
  if (Changed(BeatValue, V)) Update(BeatValues);
}

}  // namespace kestrel
