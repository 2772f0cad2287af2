/*
 * Builds every delay-line processor on the TSPDelay base. A concrete class sets its texts and
 * ports in its constructor, and in NewElement it names the TDSPDelay subclass each voice gets,
 * often chosen by the stored Interpolated and Looped flags. CreateVoiceElement stores that element
 * per voice, and ElementsCreated pushes the stored length and time unit into the elements.
 * InputChanged forwards static control values to the element setters. AfterLink picks one run
 * variant from which inputs are fed at audio rate, and RegisterDelayLines enters the classes in
 * the factory.
 */
#include "processors/delays/delay_processors.h"

#include "engine/factory.h"

namespace kestrel {

namespace {
// Texts shared by the plain and fractional, first and second forms of the comb and allpass
// classes.
constexpr const char* kDelayedText = "The delayed signal";
constexpr const char* kCombText = "Outputs a delayed signal and then feeds the input into the delay";
constexpr const char* kCombFracText = "Fractional Comb Filter - Comb filter with fractional delay";
constexpr const char* kAllpassText = "Outputs the delayed signal plus the input signal fed into the delay signal";
constexpr const char* kAllpassFracText =
    "An allpass filter with a fractional delay . \r\nThe feedback input controls how much of the output \r\nis fed "
    "back into the delay line .";

void SetPort(TSPIOPort* P, const char* Label, const char* Hint) {
  P->SetName("");
  P->SetCaption(Label);
  P->Hint = Hint;
}
void SetRange(TSPIOPort* P, float Min, float Max, float Default, float Step) {
  P->MinValue = Min;
  P->MaxValue = Max;
  P->DefaultValue = Default;
  P->Step = Step;
}
}  // namespace

// ============================================================================
// TSPDelay
// ============================================================================

TSPDelay::TSPDelay() {
  Polyphonic = true;
  Name = "Delay";
  SetCaption(Name);
  Description = "Delay line";
}

// Subclass constructors call this to replace the name, caption and description set by the base
// constructor.
void TSPDelay::SetTexts(const char* NameText, const char* DescriptionText) {
  Name = NameText;
  SetCaption(NameText);
  Description = DescriptionText;
}

void TSPDelay::SetupFeedbackPorts(int Inputs) {
  SetPortCounts(Inputs, 1);
  SetPort(Input(0), "I", "");
  SetPort(Input(1), "T", "");
  SetRange(Input(1), 1, 1024, 512, 1);
  SetPort(Input(2), "F", "Feedback");
  SetRange(Input(2), 0, 1, 0.75f, 0.01f);
  if (Inputs > 3) {
    SetPort(Input(3), "Damp", "Comb filter damping - really a one pole lowpass filter cutoff amount");
    SetRange(Input(3), 0, 1, 0.75f, 0.01f);
  }
  SetPort(Output(0), "O", kDelayedText);
}

// Described true gives the long hints and the caption Dly for the time port; false leaves the
// hints empty and keeps the caption T.
void TSPDelay::SetupDelayPorts(bool Described) {
  SetPortCounts(2, 1);
  SetPort(Input(0), "I", Described ? "Input Signal to be delayed" : "");
  SetPort(Input(1), Described ? "Dly" : "T", Described ? "Delay of signal in milliseconds" : "");
  SetRange(Input(1), 1, 1024, 512, 1);
  SetPort(Output(0), "O", kDelayedText);
}

// Elements come only from NewElement, so the downcast holds; callers test the result for null
// before use.
TDSPDelay* TSPDelay::DelayElement(int Voice) const { return static_cast<TDSPDelay*>(Element(Voice)); }

// Voices outside 0..kMaxVoices-1 are ignored, and the element class follows the flags as they
// stand at the time of the call.
void TSPDelay::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = NewElement();
}

// Every element gets the stored maximum length in one pass over the voices, then the time unit in
// a second pass.
void TSPDelay::ElementsCreated() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPDelay* e = DelayElement(v)) e->SetMaxLength(MaxLengthMs);
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPDelay* e = DelayElement(v)) e->SetTimeUnit(TimeUnitMode);
}

// Port 1 sets time, 2 feedback, 3 damping or pitch according to DampsOnInput3, 4 modulation and 5
// probability; port 0 and any other number change nothing here. The base class is told of every
// change, also when the voice has no element.
void TSPDelay::InputChanged(TSPChangeInfo& Info) {
  if (TDSPDelay* e = DelayElement(Info.Voice)) {
    switch (Info.Port) {
      case 1: e->SetDelayTime(Info.Value); break;
      case 2: e->SetFeedback(Info.Value); break;
      case 3:
        if (DampsOnInput3()) e->SetDamp(Info.Value);
        else e->SetPitch(Info.Value);
        break;
      case 4: e->SetModulation(Info.Value); break;
      case 5: e->SetProbability(Info.Value); break;
      default: break;
    }
  }
  TSPAlwaysCritical::InputChanged(Info);
}

void TSPDelay::AfterLink() {
  TSPAlwaysCritical::AfterLink();
  // Live means connected and fed at audio rate. Static inputs reach the element through
  // InputChanged instead, so they need no run variant.
  auto live = [&](int K) {
    const TSPIOPort* in = Input(K);
    return in && !in->Connections.empty() && in->FedAtAudioRate;
  };
  TDelayRun run = TDelayRun::Plain;
  // Example: time fed at audio rate with static feedback gives Time, both fed gives TimeFeedback,
  // and neither keeps Plain.
  if (InputCount <= 3) {
    if (live(1) && live(2)) run = TDelayRun::TimeFeedback;
    else if (live(1)) run = TDelayRun::Time;
    else if (live(2)) run = TDelayRun::Feedback;
  } else if ((live(1) || live(2) || live(3)) && !live(4) && !live(5)) {
    // Any of ports 1..3 live while 4 and 5 are static picks the damping or pitch run by class, so
    // a Comb2 with only damping live gets TimeFeedbackDamp. A live port 4 or 5 gives All instead.
    run = DampsOnInput3() ? TDelayRun::TimeFeedbackDamp : TDelayRun::TimeFeedbackPitch;
  } else if (live(1) || live(2) || live(3) || live(4) || live(5)) {
    run = TDelayRun::All;
  }
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPDelay* e = DelayElement(v)) e->SelectRun(run);
}

void TSPDelay::DesignLoaded() {
  TSPAlwaysCritical::DesignLoaded();
  // The loaded flags may select another element class.
  SetVoiceCount(VoiceCount);
}

void TSPDelay::DeclareStoredFields(TStoredFields& F) {
  F.Add("MaxLengthMs", MaxLengthMs, "1.63")
      .Add("TimeUnitMode", TimeUnitMode, "1.63")
      .Add("Interpolated", Interpolated, "1.63")
      .Add("Looped", Looped, "1.63");
}

// ============================================================================
// Members
// ============================================================================

TSPCombFilter::TSPCombFilter() {
  SetTexts("Comb", kCombText);
  SetupFeedbackPorts(3);
}
std::unique_ptr<TDSPDelay> TSPCombFilter::NewElement() const {
  if (Interpolated) return std::make_unique<TDSPCombFilterFrac>();
  return std::make_unique<TDSPCombFilter>();
}

TSPAllPassFilter::TSPAllPassFilter() {
  SetTexts("Allpass", kAllpassText);
  SetupFeedbackPorts(3);
}
std::unique_ptr<TDSPDelay> TSPAllPassFilter::NewElement() const {
  if (Interpolated) return std::make_unique<TDSPAllPassFilterFrac>();
  return std::make_unique<TDSPAllPassFilter>();
}

TSPCombFilterFrac::TSPCombFilterFrac() {
  SetTexts("CombFrac", kCombFracText);
  SetupFeedbackPorts(3);
}
std::unique_ptr<TDSPDelay> TSPCombFilterFrac::NewElement() const { return std::make_unique<TDSPCombFilterFrac>(); }

TSPAllPassFilterFrac::TSPAllPassFilterFrac() {
  SetTexts("AllpassFrac", kAllpassFracText);
  SetupFeedbackPorts(3);
}
std::unique_ptr<TDSPDelay> TSPAllPassFilterFrac::NewElement() const {
  return std::make_unique<TDSPAllPassFilterFrac>();
}

TSPIntegerDelay::TSPIntegerDelay() {
  SetTexts("Delay", "Delay line that can looped or not , and interpolated or not .");
  SetupDelayPorts(true);
}
// Both flags give the fractional loop delay, Looped alone the loop delay, Interpolated alone the
// fractional delay, and neither the integer delay.
std::unique_ptr<TDSPDelay> TSPIntegerDelay::NewElement() const {
  if (Looped) {
    if (Interpolated) return std::make_unique<TDSPFractionalLoopDelay>();
    return std::make_unique<TDSPLoopDelay>();
  }
  if (Interpolated) return std::make_unique<TDSPFractionalDelay>();
  return std::make_unique<TDSPIntegerDelay>();
}

TSPFractionalDelay::TSPFractionalDelay() {
  SetTexts("DelayFrac",
           "An interpolated delay - useful for delay times \r\nthat change often - ie phasing,flanging and waveguides");
  SetupDelayPorts(false);
}
std::unique_ptr<TDSPDelay> TSPFractionalDelay::NewElement() const { return std::make_unique<TDSPFractionalDelay>(); }

TSPAllPassFilter2::TSPAllPassFilter2() {
  SetTexts("Allpass2", kAllpassText);
  SetupFeedbackPorts(3);
}
std::unique_ptr<TDSPDelay> TSPAllPassFilter2::NewElement() const {
  if (Interpolated) return std::make_unique<TDSPAllPassFilter2Frac>();
  return std::make_unique<TDSPAllPassFilter2>();
}

TSPAllPassFilter2Frac::TSPAllPassFilter2Frac() {
  SetTexts("AllpassFrac2", kAllpassFracText);
  SetupFeedbackPorts(3);
}
std::unique_ptr<TDSPDelay> TSPAllPassFilter2Frac::NewElement() const {
  return std::make_unique<TDSPAllPassFilter2Frac>();
}

TSPCombFilter2::TSPCombFilter2() {
  SetTexts("Comb2", kCombText);
  // The fourth input is damping, which TSPCombFilter2Base routes to SetDamp for port 3.
  SetupFeedbackPorts(4);
}
std::unique_ptr<TDSPDelay> TSPCombFilter2::NewElement() const {
  if (Interpolated) return std::make_unique<TDSPCombFilter2Frac>();
  return std::make_unique<TDSPCombFilter2>();
}

TSPCombFilter2Frac::TSPCombFilter2Frac() {
  SetTexts("CombFrac2", kCombFracText);
  SetupFeedbackPorts(4);
}
std::unique_ptr<TDSPDelay> TSPCombFilter2Frac::NewElement() const { return std::make_unique<TDSPCombFilter2Frac>(); }

TSPLoopDelay::TSPLoopDelay() {
  // Ports stay as the TSPIntegerDelay constructor set them, and NewElement ignores both flags.
  SetTexts("LoopDelay", "Looped delay . Suitable for feedback .");
}
std::unique_ptr<TDSPDelay> TSPLoopDelay::NewElement() const { return std::make_unique<TDSPLoopDelay>(); }

TSPFractionalLoopDelay::TSPFractionalLoopDelay() {
  SetTexts("LoopDelayFrac",
           "An interpolated looped delay - useful for delay times that change often - ie phasing,flanging and "
           "waveguides .");
}
std::unique_ptr<TDSPDelay> TSPFractionalLoopDelay::NewElement() const {
  return std::make_unique<TDSPFractionalLoopDelay>();
}

void RegisterDelayLines(TProcessorFactory& Factory) {
  Factory.Register<TSPCombFilter>(10);
  Factory.Register<TSPAllPassFilter>(11);
  Factory.Register<TSPCombFilterFrac>(72);
  Factory.Register<TSPAllPassFilterFrac>(73);
  Factory.Register<TSPIntegerDelay>(95);
  Factory.Register<TSPFractionalDelay>(96);
  Factory.Register<TSPAllPassFilter2>(158);
  Factory.Register<TSPCombFilter2>(159);
  Factory.Register<TSPAllPassFilter2Frac>(160);
  Factory.Register<TSPCombFilter2Frac>(161);
  Factory.Register<TSPLoopDelay>(171);
  Factory.Register<TSPFractionalLoopDelay>(172);
}

}  // namespace kestrel
