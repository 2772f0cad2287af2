/*
 * Implements the per-voice Schroeder reverb element and the processor that owns one element per
 * voice. The element treats its six filters as a numbered list and forwards timing, maximum
 * length, time unit and control values to each by looping k over 1..6. After linking, the
 * processor checks which control inputs are live and binds one of three block/sample handler pairs
 * on every voice. Static control changes arrive through InputChanged instead and go straight to
 * the addressed filter.
 */
#include "processors/delays/reverb.h"

#include <string>

#include "engine/factory.h"
#include "engine/port_setup.h"

namespace kestrel {

// ============================================================================
// Element
// ============================================================================

TDSPDelay* TDSPSchroederReverb::Filter(int K) {
  // Filters 1..4 are the combs and 5..6 the allpasses. Any other K returns nullptr, which lets
  // callers ignore the audio port (0) and out-of-range ports.
  switch (K) {
    case 1: return &Comb1;
    case 2: return &Comb2;
    case 3: return &Comb3;
    case 4: return &Comb4;
    case 5: return &Allpass1;
    case 6: return &Allpass2;
    default: return nullptr;
  }
}

void TDSPSchroederReverb::SetTiming(TDSPTimingInfo* Info) {
  // The base call stores Info as Timing first, so the loop below hands on the new record.
  TDSPControl::SetTiming(Info);
  // The record's rate may have changed in place: every line is sized again.
  for (int k = 1; k <= kFilters; ++k) Filter(k)->SetTiming(Timing);
}

void TDSPSchroederReverb::Recalculate() {
  // A line given a timing record sizes its buffer anew (and empties it):
  // only a record the filters do not have yet is handed on.
  for (int k = 1; k <= kFilters; ++k)
    if (Filter(k)->Timing != Timing) Filter(k)->SetTiming(Timing);
}

void TDSPSchroederReverb::SetMaxLength(int32_t Ms) {
  for (int k = 1; k <= kFilters; ++k) Filter(k)->SetMaxLength(Ms);
}

void TDSPSchroederReverb::SetTimeUnit(int32_t Mode) {
  for (int k = 1; k <= kFilters; ++k) Filter(k)->SetTimeUnit(Mode);
}

void TDSPSchroederReverb::ApplyInputs(int32_t I, bool Times) {
  for (int k = 1; k <= kFilters; ++k) {
    TDSPDelay* f = Filter(k);
    // For k = 3, Comb3 takes its time from input 5 and its feedback from input 6, both read at
    // sample I. Input 0 is never touched here.
    if (Times) f->SetDelayTime(InputPtr[2 * k - 1][I]);
    f->SetFeedback(InputPtr[2 * k][I]);
  }
}

namespace {
// SelectRun binds a TDSPControl pointer, so the void pointer is cast back to that exact type first
// and only then down to the reverb.
TDSPSchroederReverb& Self(void* O) { return *static_cast<TDSPSchroederReverb*>(static_cast<TDSPControl*>(O)); }
}  // namespace

void TDSPSchroederReverb::RunPlainBlock(void* O) { Self(O).TDSPSchroederReverb::ProcessBuffer(); }
void TDSPSchroederReverb::RunPlainSample(void* O) { Self(O).TDSPSchroederReverb::ProcessSample(); }

// Live times change the line lengths once a block, at its first sample.
void TDSPSchroederReverb::RunTimeBlock(void* O) {
  Self(O).ApplyInputs(0, true);
  RunPlainBlock(O);
}

void TDSPSchroederReverb::RunTimeSample(void* O) {
  // Only the first sample of a block changes lengths and feedbacks; the other samples run as in
  // the plain mode.
  if (CurrentSampleIndex == 0) Self(O).ApplyInputs(0, true);
  RunPlainSample(O);
}

void TDSPSchroederReverb::RunFeedbackBlock(void* O) {
  Self(O).ApplyInputs(0, false);
  RunPlainBlock(O);
}

void TDSPSchroederReverb::RunFeedbackSample(void* O) {
  // Feedbacks follow the current sample, while times keep the values last set.
  Self(O).ApplyInputs(CurrentSampleIndex, false);
  RunPlainSample(O);
}

void TDSPSchroederReverb::SelectRun(TReverbRun Run) {
  TDSPControl* self = this;
  switch (Run) {
    case TReverbRun::Plain: BindEntries({&RunPlainBlock, self}, {&RunPlainSample, self}); break;
    case TReverbRun::Time: BindEntries({&RunTimeBlock, self}, {&RunTimeSample, self}); break;
    case TReverbRun::Feedback: BindEntries({&RunFeedbackBlock, self}, {&RunFeedbackSample, self}); break;
  }
}

// ============================================================================
// Processor
// ============================================================================

namespace {
constexpr int16_t kNumber = 8;
// Times in milliseconds and feedbacks for filters 1..6, in Filter(k) order, within the port ranges
// set below.
constexpr float kDefaultTimes[TDSPSchroederReverb::kFilters] = {12, 111, 88, 55, 89, 56};
constexpr float kDefaultFeedbacks[TDSPSchroederReverb::kFilters] = {0.25f, 0.15f, 0.2f, 0.3f, 0.12f, 0.26f};
}  // namespace

TSPSchroederReverb::TSPSchroederReverb() {
  Polyphonic = true;
  // One audio input, plus a time and a feedback for each of the six filters, gives 13 inputs.
  SetPortCounts(13, 1);
  SetPortTexts(Input(0), "", "In", "Audio Input Signal to be reverberated");
  for (int k = 1; k <= TDSPSchroederReverb::kFilters; ++k) {
    const bool comb = k <= 4;
    const std::string n = std::to_string(k);
    const std::string which = comb ? "comb" + n : (k == 5 ? "Allpass1" : "allpass2");
    const std::string fed = comb ? "Comb" + n : "Allpass" + std::to_string(k - 4);
    SetPort(Input(2 * k - 1), "", ("Delay" + n).c_str(), "Delay of signal for " + which + " in milliseconds", 1, 1024,
            kDefaultTimes[k - 1], 1, kNumber);
    SetPort(Input(2 * k), "", ("Feedback" + n).c_str(), "Feedback amount for " + fed, 0, 0.9999f,
            kDefaultFeedbacks[k - 1], 0.01f, kNumber);
  }
  SetOutputPort(Output(0), "", "O", "Schroeder Reverb Output - A reverberated signal");
  SetTexts(*this, "SchroederReverb", "SchroederReverb",
           "Four comb filters in parallel onto two allpass filters in series");
}

TDSPSchroederReverb* TSPSchroederReverb::Reverb(int Voice) const {
  return static_cast<TDSPSchroederReverb*>(Element(Voice));
}

void TSPSchroederReverb::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPSchroederReverb>();
}

void TSPSchroederReverb::ElementsCreated() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPSchroederReverb* r = Reverb(v)) {
      r->SetMaxLength(MaxLengthMs);
      r->SetTimeUnit(TimeUnitMode);
    }
}

void TSPSchroederReverb::InputChanged(TSPChangeInfo& Info) {
  // Port p addresses filter (p + 1) / 2. Port 7 sets Comb4's time (odd) and port 8 its feedback
  // (even). Port 0 gives filter 0, a nullptr, so audio changes set nothing.
  if (TDSPSchroederReverb* r = Reverb(Info.Voice))
    if (TDSPDelay* f = r->Filter((Info.Port + 1) / 2)) {
      if (Info.Port % 2 == 1)
        f->SetDelayTime(Info.Value);
      else
        f->SetFeedback(Info.Value);
    }
  TSPAlwaysCritical::InputChanged(Info);
}

void TSPSchroederReverb::AfterLink() {
  TSPAlwaysCritical::AfterLink();
  bool times = false, feedbacks = false;
  // Starting at 1 skips the audio input; odd inputs are times and even ones feedbacks.
  for (int k = 1; k < InputCount; ++k) {
    const TSPIOPort* in = Input(k);
    const bool live = !in->Connections.empty() && in->FedAtAudioRate;
    (k % 2 == 1 ? times : feedbacks) |= live;
  }
  // Live times win. With both kinds live, the Time mode is chosen, and it reads feedbacks only
  // once a block as well.
  const TReverbRun run = times ? TReverbRun::Time : feedbacks ? TReverbRun::Feedback : TReverbRun::Plain;
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPSchroederReverb* r = Reverb(v)) r->SelectRun(run);
}

void TSPSchroederReverb::DeclareStoredFields(TStoredFields& F) {
  F.Add("MaxLengthMs", MaxLengthMs, "1.63").Add("TimeUnitMode", TimeUnitMode, "1.63");
}

void RegisterReverb(TProcessorFactory& Factory) { Factory.Register<TSPSchroederReverb>(12); }

}  // namespace kestrel
