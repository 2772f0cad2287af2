/*
 * Builds the design-level filter processors: a multi-filter whose per-voice element owns one
 * filter for each type row 0..37 and runs whichever one its "Filter Type" input selects, and fixed
 * filters that create a single filter class per voice. SetType clamps and rounds the type value,
 * then under the engine lock SelectFilter moves the held pointer, clears and configures the new
 * filter and carries cutoff, resonance and bandwidth over from the old one. Fixed filters install
 * a run routine after linking, chosen by which control inputs are fed at audio rate. Inputs with
 * no source get fixed released values, and RegisterFilterProcessors adds every processor to the
 * factory under a numeric id.
 */
#include "processors/filters/filter_processors.h"
#include "engine/port_setup.h"

#include <cmath>
#include <mutex>
#include <string>

#include "engine/factory.h"
#include "platform/engine_lock.h"
#include "processors/filters/biquad.h"
#include "processors/filters/filter_elements.h"

namespace kestrel {

namespace {

// Display types of the port value (kept in the port's Digits field).
constexpr int16_t kNumber = 8, kFilterTypeName = 39;


// Indexed by type row, in the same order as the switch in NewFilterOfType: for example, row 6
// "12DB LP" builds the one-pole low-pass and row 12 "LP1" the two-pole resonant filter.
constexpr const char* kTypeNames[kFilterTypeCount] = {
    "BW LP",    "BW HP",    "BW LP2",   "BW HP2",    "BW BP2",    "BW BR2",    "12DB LP",   "24DB LP",
    "24DB LP2", "24DB LP3", "24DB HP",  "24DB BP",   "LP1",       "SVF LP",    "SVF HP",    "SVF BP",
    "SVF NOTCH", "PEAKING", "IIR NOTCH", "RES",      "RBJ LP",    "RBJ HP",    "RBJ BPFS",  "RBJ BPFP",
    "RBJ NOTCH", "RBJ APF", "PEAK-EQ",  "LOWSHELF",  "HIGHSHELF", "Bandpass",  "Phaser",    "4PoleEQ1",
    "4PoleEQ2", "4PoleLP",  "Vocal1",   "Vocal2",    "RND1",      "RND2"};

// Values an unconnected input starts with.
constexpr float kReleasedCutoff = 1024.0f, kReleasedResonance = 1e-5f, kReleasedBandwidth = 0.5f;

}  // namespace

// The range check keeps rows 38..50 and negative values from reading past the 38 names.
const char* FilterTypeName(int Index) {
  return Index >= 0 && Index < kFilterTypeCount ? kTypeNames[Index] : "";
}

// Row 0, negatives and rows 38..50 all reach the default case. Rows 36 and 37 each build a
// separate pink-noise filter.
std::unique_ptr<TDSPFilter> NewFilterOfType(int Index) {
  switch (Index) {
    case 1: return std::make_unique<TButterworthFilter1HP>();
    case 2: return std::make_unique<TButterworthFilter2LP>();
    case 3: return std::make_unique<TButterworthFilter2HP>();
    case 4: return std::make_unique<TButterworthFilter2BP>();
    case 5: return std::make_unique<TButterworthFilter2BR>();
    case 6: return std::make_unique<TDSPOnePoleFilterLP>();
    case 7: return std::make_unique<T24DBResonantLPFilter1>();
    case 8: return std::make_unique<T24DBResonantFilter3>();
    case 9: return std::make_unique<T24DBResonantFilter2LP>();
    case 10: return std::make_unique<T24DBResonantFilter2HP>();
    case 11: return std::make_unique<T24DBResonantFilter2BP>();
    case 12: return std::make_unique<TXResonantFilter1>();
    case 13: return std::make_unique<TStateVariableFilter1LP>();
    case 14: return std::make_unique<TStateVariableFilter1HP>();
    case 15: return std::make_unique<TStateVariableFilter1BP>();
    case 16: return std::make_unique<TStateVariableFilter1NOTCH>();
    case 17: return std::make_unique<TStateVariableFilter1PEAKING>();
    case 18: return std::make_unique<TIIRNotchFilter1>();
    case 19: return std::make_unique<TResonatorFilter2>();
    case 20: return std::make_unique<TRBJFilterLP>();
    case 21: return std::make_unique<TRBJFilterHP>();
    case 22: return std::make_unique<TRBJFilterBPFS>();
    case 23: return std::make_unique<TRBJFilterBPFP>();
    case 24: return std::make_unique<TRBJFilterNotch>();
    case 25: return std::make_unique<TRBJFilterAPF>();
    case 26: return std::make_unique<TRBJFilterPeakIngEQ>();
    case 27: return std::make_unique<TRBJFilterLowShelf>();
    case 28: return std::make_unique<TRBJFilterHighShelf>();
    case 29: return std::make_unique<TCFilterXBP>();
    case 30: return std::make_unique<TCFilterXPhaser>();
    case 31: return std::make_unique<TBiquadFilter14PoleEQ1>();
    case 32: return std::make_unique<TBiquadFilter14PoleEQ2>();
    case 33: return std::make_unique<TBiquadFilter14PoleLP>();
    case 34: return std::make_unique<TBiquadFilter1Vocal1>();
    case 35: return std::make_unique<TBiquadFilter1Vocal2>();
    case 36:
    case 37: return std::make_unique<TPinkNoiseFilter>();
    default: return std::make_unique<TButterworthFilter1LP>();
  }
}

// An input counts as unconnected when it has no connections or is switched off. P.InputReleased
// then applies that port's released value to every voice.
void ReleaseUnconnectedInputs(TSPBAse& P) {
  for (int i = 0; i < P.InputCount; ++i) {
    const TSPIOPort* in = P.Input(i);
    if (in->Connections.empty() || in->Off) P.InputReleased(i);
  }
}

// ---- TDSPMultiFilter -------------------------------------------------------

TDSPMultiFilter::TDSPMultiFilter() {
  // Every row's filter is built here, so a later type change only moves a pointer and allocates
  // nothing.
  for (int i = 0; i < kFilterTypeCount; ++i) Pool[static_cast<size_t>(i)] = NewFilterOfType(i);
  Ready = false;
  Filter = nullptr;
  SetBuffered(false);
  // 123 lies above the 0..50 range SetType clamps to, so the call below selects a filter for every
  // SpareFloat except exactly 123.
  TypeValue = 123.0f;
  SetType(SpareFloat);
}

void TDSPMultiFilter::SetType(float V) {
  // The comparison uses the stored, clamped value. Repeating an in-range type does nothing, but 60
  // is clamped to 50 and never equals it, so sending 60 redoes the swap every time.
  if (V == TypeValue) return;
  // Ready stays false for the whole swap, and ProcessInputBuffer skips any block while it is
  // false.
  std::lock_guard<TEngineLock> lock(GlobalEngineLock());
  Ready = false;
  TypeValue = std::isnan(V) ? 0.0f : V;  // a corrupt value selects the first row
  ClampSingle(TypeValue, 0.0f, static_cast<float>(kMaxFilterType));
  // Example: V = 60 clamps to 50 and gives TypeIndex 50, which has no class of its own.
  // SelectFilter therefore maps it to slot 0, the "BW LP" filter.
  TypeIndex = static_cast<int16_t>(RoundInt(TypeValue));
  SelectFilter();
  Ready = true;
}

// The old filter's parameters are read before Filter moves. They are written to the new filter
// after ConfigureFilter, so they come after its Reset and Recalculate. On the first selection
// there is no old filter, and the new one keeps its own values.
void TDSPMultiFilter::SelectFilter() {
  TDSPFilter* old = Filter;
  float cutoff = 0.0f, resonance = 0.0f, bandwidth = 0.0f;
  if (old) {
    cutoff = old->Cutoff;
    resonance = old->Resonance;
    bandwidth = old->Bandwidth;
  }
  // Rows 38..50 use slot 0, which matches NewFilterOfType's default for those rows.
  const int slot = TypeIndex >= 0 && TypeIndex < kFilterTypeCount ? TypeIndex : 0;
  Filter = Pool[static_cast<size_t>(slot)].get();
  // A filter taken anew starts from silence, like a newly built one.
  Filter->ClearState();
  ConfigureFilter();
  if (old) {
    Filter->SetCutoff(cutoff);
    Filter->SetResonance(resonance);
    Filter->SetBandwidth(bandwidth);
  }
}

// This is also the element's Recalculate, so recalculating the multi-filter resets the held filter
// as well.
void TDSPMultiFilter::ConfigureFilter() {
  if (!Filter) return;
  if (SharesTiming) Filter->SetSharesTiming();
  // The held filter is only ever run through Process, so it needs no
  // blocks of its own whatever the multi-filter's flag.
  Filter->SetBuffered(false);
  Filter->SetTiming(Timing);
  Filter->Reset();
  Filter->Recalculate();
}

// Only the held filter gets the new timing here. Other pool filters get it through ConfigureFilter
// when SelectFilter picks them.
void TDSPMultiFilter::SetTiming(TDSPTimingInfo* Info) {
  TDSPElement::SetTiming(Info);
  if (Filter) {
    Filter->SetBuffered(false);
    Filter->SetTiming(Info);
  }
}

// The block runs sample by sample through the held filter's Process. A block that arrives while
// Ready is false leaves OutBuffer untouched.
void TDSPMultiFilter::ProcessInputBuffer() {
  if (!Ready) return;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    Filter->Input = InBuffer[i];
    Filter->Process();
    OutBuffer[i] = Filter->Output;
  }
}

// ---- TSPMultiFilter --------------------------------------------------------

TSPMultiFilter::TSPMultiFilter() {
  Polyphonic = true;
  SetPortCounts(5, 1);
  // Inputs are numbered 0 audio, 1 type, 2 cutoff, 3 resonance and 4 bandwidth, the indexes
  // InputChanged and InputReleased switch on. The type port's kFilterTypeName display shows the
  // row names.
  SetPort(Input(0), "Audio In", "In", "Audio to be filtered", -255, 255, 0, 1, kNumber);
  SetPort(Input(1), "Filter Type", "Type",
          "Valid range is " + std::to_string(0) + " thru " + std::to_string(kMaxFilterType), 0, kMaxFilterType, 0, 1,
          kFilterTypeName);
  SetPort(Input(2), "Cutoff", "FC",
          "Filter Cutoff frequency in hertz . The meaning of this changes for different filter types , and is not "
          "accurate for all filter types",
          0, 22000, 4000, 1, kNumber);
  SetPort(Input(3), "Resonance", "Q",
          "Resonance amount that will be applied to the filter process , not used for some filters . Valid range is "
          "0 thru 1",
          0, 1, 0, 0.01f, kNumber);
  SetPort(Input(4), "Bandwidth", "B",
          "Bandwidth applied to filter process . Not used for some filters . Valid range is 0 thru 1 .", 0, 1, 0.5f,
          0.01f, kNumber);
  SetOutputPort(Output(0), "Multi-Filter1 Output", "Out", "Output of multi-filter1 , audio filtered to input settings");
  SetTexts(*this, "MultiFilter", "MultiFilter",
           "Different types of filters selectable by changing the filter type input");
}

void TSPMultiFilter::CreateVoiceElement(int Voice) {
  // Voice numbers outside 0..kMaxVoices-1 are ignored rather than written past Elements.
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPMultiFilter>();
}

void TSPMultiFilter::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

TDSPMultiFilter* TSPMultiFilter::Multi(int Voice) const {
  // The static cast relies on CreateVoiceElement filling the slots with TDSPMultiFilter.
  return static_cast<TDSPMultiFilter*>(Element(ElementIndexFor(Voice)));
}

// Audio sets both the per-sample Input and the filter's input block through FillInput. The type
// goes through SetType and its lock. The remaining values go straight to the held filter, and
// SelectFilter carries them to the next filter on a type change.
void TSPMultiFilter::InputChanged(TSPChangeInfo& Info) {
  TDSPMultiFilter* e = Multi(Info.Voice);
  if (!e || !e->Filter) return;
  switch (Info.Port) {
    case 0:
      e->Filter->Input = Info.Value;
      e->Filter->FillInput(Info.Value);
      break;
    case 1: e->SetType(Info.Value); break;
    case 2: e->Filter->SetCutoff(Info.Value); break;
    case 3: e->Filter->SetResonance(Info.Value); break;
    case 4: e->Filter->SetBandwidth(Info.Value); break;
    default: break;
  }
}

void TSPMultiFilter::InputReleased(int Index) {
  // The base handler runs first, then every voice's element gets the released value for the port.
  TSPAlwaysCritical::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPMultiFilter* e = Multi(v);
    if (!e || !e->Filter) continue;
    switch (Index) {
      case 0: e->Filter->Input = 0.0f; break;
      // Each voice calls SetType on its own, so each voice takes the engine lock separately.
      case 1: e->SetType(6.0f); break;  // "12DB LP"
      case 2: e->Filter->SetCutoff(kReleasedCutoff); break;
      case 3: e->Filter->SetResonance(kReleasedResonance); break;
      case 4: e->Filter->SetBandwidth(kReleasedBandwidth); break;
      default: break;
    }
  }
}

// ---- TSPFilter -------------------------------------------------------------

TSPFilter::TSPFilter() {
  Polyphonic = true;
  SetTexts(*this, "Filter", "Filter", "");
}

// With Count 2 there is no input 2. With Count 3, ResonancePort only chooses the port's labels and
// range step; BandwidthInput decides whether the value goes to SetBandwidth or SetResonance. The
// cutoff minimum here is 1, not the multi-filter's 0.
void TSPFilter::CreateFilterPorts(int Count, bool ResonancePort) {
  SetPortCounts(Count, 1);
  SetPort(Input(0), "Audio In", "In", "Audio to be filtered", -255, 255, 0, 1, kNumber);
  SetPort(Input(1), "Cutoff", "FC", "Filter Cutoff frequency in hertz", 1, 22000, 4000, 1, kNumber);
  if (Count == 3) {
    if (ResonancePort)
      SetPort(Input(2), "Resonance", "Q",
              "Resonance amount that will be applied to the filter process. Valid range is 0 thru 1", 0, 1, 0, 0.01f,
              kNumber);
    else
      SetPort(Input(2), "Bandwidth", "B", "Bandwidth . 0..1", 0, 1, 0, 0.001f, kNumber);
  }
  SetOutputPort(Output(0), "Filter Output", "Out", "Output of filter , audio filtered to input settings");
}

void TSPFilter::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = NewElement();
}

void TSPFilter::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

TDSPFilter* TSPFilter::Filter(int Voice) const {
  return static_cast<TDSPFilter*>(Element(ElementIndexFor(Voice)));
}

// Example: if the cutoff is fed at audio rate and the resonance is not, this returns Cutoff. For a
// two-input filter, second is null, so only Cutoff or Plain can result.
TFilterRun TSPFilter::ChooseRun() const {
  const TSPIOPort* cut = Input(1);
  const TSPIOPort* second = InputCount >= 3 ? Input(2) : nullptr;
  const bool c = cut && cut->Resolved && cut->FedAtAudioRate;
  const bool s = second && second->Resolved && second->FedAtAudioRate;
  if (c && s) return BandwidthInput ? TFilterRun::CutoffBandwidth : TFilterRun::CutoffResonance;
  if (c) return TFilterRun::Cutoff;
  if (s) return BandwidthInput ? TFilterRun::Bandwidth : TFilterRun::Resonance;
  return TFilterRun::Plain;
}

// The same run goes to every voice slot up to kMaxVoices, and empty slots are skipped.
void TSPFilter::AfterLink() {
  TSignalProcessor::AfterLink();
  const TFilterRun run = ChooseRun();
  for (int v = 0; v < kMaxVoices; ++v)
    if (auto* f = static_cast<TDSPFilter*>(Element(v))) f->InstallRun(run);
}

// Only ports 1 and 2 are handled. The audio port needs no call here because its block is read
// directly.
void TSPFilter::InputChanged(TSPChangeInfo& Info) {
  TDSPFilter* f = Filter(Info.Voice);
  if (!f) return;
  // The value is read from the linked block, as the run routines read it.
  if (Info.Port == 1) f->SetCutoff(f->InputPtr[1][0]);
  else if (Info.Port == 2) {
    if (BandwidthInput) f->SetBandwidth(f->InputPtr[2][0]);
    else f->SetResonance(f->InputPtr[2][0]);
  }
}

// Releasing input 2 sets both resonance and bandwidth, because this handler does not check which
// one the port carries.
void TSPFilter::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPFilter* f = Filter(v);
    if (!f) continue;
    switch (Index) {
      case 0: f->Input = 0.0f; break;
      case 1: f->SetCutoff(kReleasedCutoff); break;
      case 2:
        f->SetResonance(kReleasedResonance);
        f->SetBandwidth(kReleasedBandwidth);
        break;
      default: break;
    }
  }
}

// ---- fixed filters ---------------------------------------------------------

#define KESTREL_FIXED_FILTER_IMPL(Class, Element, Name, Caption, Description) \
  Class::Class() { SetTexts(*this, Name, Caption, Description); }             \
  std::unique_ptr<TDSPFilter> Class::NewElement() const { return std::make_unique<Element>(); }

// Each line defines the constructor texts and the element class of one fixed filter declared in
// the header. The 24 dB band-pass uses the bandwidth port layout, although its element's Mode
// comes from the class alone.
KESTREL_FIXED_FILTER_IMPL(TSPLPFilter1, T24DBResonantFilter2LP, "24DBLPFilter", "24DBLP1",
                          "24 DB Lowpass resonant filter")
KESTREL_FIXED_FILTER_IMPL(TSPHPFilter1, T24DBResonantFilter2HP, "24DBHPFilter", "24DBHP1", "24 DB Highpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPBPFilter1, T24DBResonantFilter2BP, "24DB_BPFilter", "24DB_BP1", "24 DB Bandpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPButterworthFilter1LP, TButterworthFilter1LP, "ButterWorthFilter1LP", "ButterworthLP1",
                          "Butterworth lowpass resonant filter")
KESTREL_FIXED_FILTER_IMPL(TSPButterworthFilter1HP, TButterworthFilter1HP, "ButterworthFilter1HP", "ButterworthHP1",
                          "Butterworth highpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPButterworthFilter2LP, TButterworthFilter2LP, "ButterWorthFilter2LP", "BWLP2",
                          "Butterworth lowpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPButterworthFilter2HP, TButterworthFilter2HP, "ButterWorthFilter2HP", "BWHP2",
                          "Butterworth highpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPButterworthFilter2BP, TButterworthFilter2BP, "ButterWorthFilter2BP", "BWBP2",
                          "Butterworth bandpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPButterworthFilter2BR, TButterworthFilter2BR, "ButterWorthFilter2BR", "BWBR2",
                          "Butterworth band release filter")
KESTREL_FIXED_FILTER_IMPL(TSPOnePoleFilter1LP, TDSPOnePoleFilterLP, "OnePoleFilterLP", "1PoleLP",
                          "One pole lowpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPOnePoleFilter1HP, TDSPOnePoleFilterHP, "OnePoleFilterHP", "1PoleHP",
                          "One pole highpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPOnePoleFilter1LP4, TDSPOnePoleFilterLP4, "OnePoleFilterLP4", "1PoleLP(4Stage)",
                          "Four stage One pole lowpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPOnePoleFilter1BP, TDSPOnePoleFilterBP, "OnePoleFilterBP", "1PoleBP",
                          "One pole bandpass filter")
KESTREL_FIXED_FILTER_IMPL(TSPOnePoleFilter1BR, TDSPOnePoleFilterBR, "OnePoleFilterBR", "1PoleBR",
                          "One pole bandreject filter")

#undef KESTREL_FIXED_FILTER_IMPL

void RegisterFilterProcessors(TProcessorFactory& Factory) {
  // Each processor is registered under its own numeric id.
  Factory.Register<TSPMultiFilter>(13);
  Factory.Register<TSPLPFilter1>(109);
  Factory.Register<TSPHPFilter1>(110);
  Factory.Register<TSPBPFilter1>(111);
  Factory.Register<TSPButterworthFilter1LP>(142);
  Factory.Register<TSPButterworthFilter1HP>(143);
  Factory.Register<TSPButterworthFilter2LP>(144);
  Factory.Register<TSPButterworthFilter2HP>(145);
  Factory.Register<TSPButterworthFilter2BP>(146);
  Factory.Register<TSPButterworthFilter2BR>(147);
  Factory.Register<TSPOnePoleFilter1LP>(151);
  Factory.Register<TSPOnePoleFilter1HP>(152);
  Factory.Register<TSPOnePoleFilter1LP4>(153);
  Factory.Register<TSPOnePoleFilter1BP>(154);
  Factory.Register<TSPOnePoleFilter1BR>(155);
}

}  // namespace kestrel
