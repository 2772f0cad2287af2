/*
 * Connects the multi-shaper and distortion processors to the per-voice DSP elements that do their
 * sample work. Each processor declares its ports in its constructor and creates one element per
 * voice. It then sends control changes and input releases on to every voice's element. The
 * distortion element hard-clips beyond two thresholds and mixes the clipped signal with the dry
 * one. It can run per control tick from its fields, per block or per audio sample, reading all
 * five controls from buffers. Unconnected controls are served by a released-inputs helper that is
 * seeded from the same fields.
 */
#include "processors/shapers/shaper_processors.h"

#include <string>

#include "engine/factory.h"
#include "engine/port_setup.h"
#include "processors/filters/filter_processors.h"
#include "processors/value_path.h"

namespace kestrel {

namespace {
// Display types of the port value (kept in the port's Digits field).
constexpr int16_t kNumber = 8, kShapeName = 38;
// Used as the upper bound of the positive threshold and clamp ranges, and negated as the lower
// bound of the negative ones.
constexpr float kTwoPi = 6.28319f;
}  // namespace

// ============================================================================
// TSPShaper
// ============================================================================

void TSPShaper::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

// The base link step runs first. Then each multi-shaper element is told whether its amount and
// type inputs come from a resolved audio-rate source. A missing port, an unresolved link or a
// control-rate source all leave the flag false.
void TSPShaper::AfterLink() {
  TSignalProcessor::AfterLink();
  const TSPIOPort* amount = Input(1);
  const TSPIOPort* type = Input(2);
  // dynamic_cast skips empty voice slots and shaper elements of other types, because only the
  // multi-shaper element carries the two flags.
  for (auto& e : Elements)
    if (auto* m = dynamic_cast<TDSPMultiShaper1*>(e.get())) {
      m->AmountIsSignal = amount && amount->Resolved && amount->FedAtAudioRate;
      m->TypeIsSignal = type && type->Resolved && type->FedAtAudioRate;
    }
}

// A voice with no element is ignored. A port outside 0..2 returns before UpdateVoiceValue, so only
// real changes refresh the voice's value.
void TSPShaper::InputChanged(TSPChangeInfo& Info) {
  TDSPShaper* e = Shaper(Info.Voice);
  if (!e) return;
  switch (Info.Port) {
    case 0: e->Input = Info.Value; break;
    case 1: e->SetAmount(Info.Value); break;
    case 2: e->SetShapeType(Info.Value); break;
    default: return;
  }
  UpdateVoiceValue(*this, Info.Voice);
}

// After the base release, every voice falls back to fixed values: silence on the signal, 0.5 shape
// factor (the port default) and shape type 0.
void TSPShaper::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPShaper* e = Shaper(v);
    if (!e) continue;
    switch (Index) {
      case 0: e->Input = 0.0f; break;
      case 1: e->SetAmount(0.5f); break;
      case 2: e->SetShapeType(0.0f); break;
      default: break;
    }
  }
}

TSPMultiShaper1::TSPMultiShaper1() {
  Polyphonic = true;  // one element per voice in a voice chain
  SetPortCounts(3, 1);
  SetPort(Input(0), "Input", "In", "Input signal to be shaped", -128, 127, 0, 0.01f, kNumber);
  SetPort(Input(1), "Shape Factor", "Shape", "Between 0 and 1", 0, 1, 0.5f, 0.01f, kNumber);
  // The description is built from kMaxShapeType, so the text always matches the port's range.
  SetPort(Input(2), "Shapetype", "Type",
          "Shape Type - Valid range is " + std::to_string(0) + ".." + std::to_string(kMaxShapeType), 0,
          kMaxShapeType, 0, 1, kShapeName);
  SetOutputPort(Output(0), "MultiShaper Out", "Out", "Output is the shaped input signal");
  SetTexts(*this, "MultiShaper", "MultiShaper",
           "Shapes a signal , use this for distortion and fuzz effects , as well as tone adjustment");
}

// Voices outside 0..kMaxVoices-1 are ignored. Calling this again for the same voice replaces the
// element, and unique_ptr frees the old one.
void TSPMultiShaper1::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPMultiShaper1>();
}

// ============================================================================
// TDSPDistortion1
// ============================================================================

namespace {
// The clamped value is crossfaded with the dry input by Gain. For example, X 0.8, PosThresh 0.5,
// PosClamp 1 and Gain 0.5 give 0.8*0.5 + 0.5*1 = 0.9. X between the thresholds comes out unchanged
// at any gain. If NegThresh lies above PosThresh, the negative branch is tested first and wins.
inline float Distort(float X, float PosThresh, float NegThresh, float PosClamp, float NegClamp, float Gain) {
  float d = X;
  if (!(X >= NegThresh)) d = NegClamp;
  else if (X > PosThresh) d = PosClamp;
  return X * (1.0f - Gain) + Gain * d;
}
// Inputs 1..5 are the controls; input 0 is the signal and is never stored through Field.
constexpr int kDistortionControls = 5;
}  // namespace

TDSPDistortion1::TDSPDistortion1() = default;

// Index 5, and any index not listed, returns Gain. Callers therefore range-check before writing,
// as ReleaseInput does.
float& TDSPDistortion1::Field(int Index) {
  switch (Index) {
    case 1: return PosThresh;
    case 2: return NegThresh;
    case 3: return PosClamp;
    case 4: return NegClamp;
    default: return Gain;
  }
}

// The helper's values for inputs 1..5 are set before its blocks are allocated. This way a control
// with no source starts from the value already held in the field, not from a stale one.
void TDSPDistortion1::Allocate() {
  TDSPControl::Allocate();
  for (int k = 1; k <= kDistortionControls; ++k) Released.Value(k) = Field(k);
  Released.Allocate(*this);
}

// Both the field (read by Process) and the released block (read by the buffer paths) are written,
// so all three processing paths see the same value.
void TDSPDistortion1::ReleaseInput(int Index, float Value) {
  if (Index < 1 || Index > kDistortionControls) return;
  Field(Index) = Value;
  Released.Release(*this, Index, Value);
}

// The control-rate path reads the stored fields and never the input buffers.
void TDSPDistortion1::Process() { Output = Distort(Input, PosThresh, NegThresh, PosClamp, NegClamp, Gain); }

// Every control is read from its own buffer each sample, so modulated thresholds, clamps and gain
// take effect within the block. Input and Output keep the block's last sample for control-rate
// readers.
void TDSPDistortion1::ProcessBuffer() {
  const float* __restrict x = InputPtr[0];
  const float* __restrict pt = InputPtr[1];
  const float* __restrict nt = InputPtr[2];
  const float* __restrict pc = InputPtr[3];
  const float* __restrict nc = InputPtr[4];
  const float* __restrict g = InputPtr[5];
  float* __restrict out = OutBuffer;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) out[i] = Distort(x[i], pt[i], nt[i], pc[i], nc[i], g[i]);
  Input = x[n - 1];
  Output = out[n - 1];
}

// Processes only the sample at CurrentSampleIndex and also stores it in OutBuffer, so block and
// per-sample runs fill the same output.
void TDSPDistortion1::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  Input = InputPtr[0][i];
  Output = Distort(Input, InputPtr[1][i], InputPtr[2][i], InputPtr[3][i], InputPtr[4][i], InputPtr[5][i]);
  OutBuffer[i] = Output;
}

// ============================================================================
// TSPDistortion1
// ============================================================================

TSPDistortion1::TSPDistortion1() {
  Polyphonic = true;
  // Six inputs: the signal, then the controls in the order Field maps them, 1 PosThresh, 2
  // NegThresh, 3 PosClamp, 4 NegClamp, 5 Gain.
  SetPortCounts(6, 1);
  SetPortTexts(Input(0), "Input", "In", "Input signal to be distorted");
  SetPort(Input(1), "Positive Threshold", "PosThresh",
          "Maximum Value input signal can reach before being clipped to Positive Clamp", 0, kTwoPi, 0.5f, 0.1f,
          kNumber);
  SetPort(Input(2), "Negative Threshold", "NegThresh",
          "Minimum value input signal can reach before being clipped to Negative Clamp", -kTwoPi, 0, -0.5f, 0.1f,
          kNumber);
  SetPort(Input(3), "Positive Clamp", "PosClamp", "Value that signal will be clipped to when above the positive threshold",
          0, kTwoPi, 1, 0.01f, kNumber);
  SetPort(Input(4), "Negative Clamp", "NegClamp", "Value that signal will be clipped to when below the negative threshold",
          -kTwoPi, 0, -1, 0.01f, kNumber);
  SetPort(Input(5), "Gain", "Gain",
          "Gain amount applied to the distortion . Really just the amount of the distorted signal that is mixed with "
          "the undistorted signal",
          0, 1, 0.5f, 0.01f, kNumber);
  SetOutputPort(Output(0), "Out", "O", "Output is the distorted signal mixed with the input signal by a factor of gain . ");
  SetTexts(*this, "Distortion", "Distort", "Outputs the input signal mixed with the distorted signal");
}

void TSPDistortion1::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPDistortion1>();
}

// Runs after every voice element exists, so releasing the unconnected inputs reaches each voice.
void TSPDistortion1::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

// The fields are written directly. Unlike the shaper, a port outside 0..5 still triggers
// NonCriticalUpdate.
void TSPDistortion1::InputChanged(TSPChangeInfo& Info) {
  TDSPDistortion1* e = Distortion(Info.Voice);
  if (!e) return;
  if (Info.Port == 0) e->Input = Info.Value;
  else if (Info.Port == 1) e->PosThresh = Info.Value;
  else if (Info.Port == 2) e->NegThresh = Info.Value;
  else if (Info.Port == 3) e->PosClamp = Info.Value;
  else if (Info.Port == 4) e->NegClamp = Info.Value;
  else if (Info.Port == 5) e->Gain = Info.Value;
  NonCriticalUpdate();
}

void TSPDistortion1::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  // kReleased[Index] is the fallback for released control Index; for example, releasing input 2
  // sets NegThresh to -1. Entry 0 is never read, because the signal input is zeroed separately.
  static constexpr float kReleased[] = {0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.5f};
  // The bound check comes before any voice loop, so kReleased is never indexed past its six
  // entries.
  if (Index < 0 || Index > kDistortionControls) return;
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPDistortion1* e = Distortion(v);
    if (!e) continue;
    if (Index == 0) e->Input = 0.0f;
    else e->ReleaseInput(Index, kReleased[Index]);
  }
}

// Each processor type is registered with the factory under its own numeric id.
void RegisterShaperProcessors(TProcessorFactory& Factory) {
  Factory.Register<TSPMultiShaper1>(86);
  Factory.Register<TSPDistortion1>(88);
}

}  // namespace kestrel
