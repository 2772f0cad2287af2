/*
 * Computes the three-band EQ's coefficients and runs its block loop, and defines the processors
 * that expose the EQ and the reed and jet tables. Each EQ setter rejects NaN, clamps and stores
 * one parameter, then rebuilds all five biquad coefficients through Recalculate. Process and
 * ProcessBuffer step EQStep with those coefficients and the element's stored history. Each
 * processor creates one element per voice and sends port changes to that element's setters. On
 * release it resets the affected parameter to a fixed value.
 */
#include "processors/tables/tables.h"

#include <cmath>

#include "engine/factory.h"
#include "engine/port_setup.h"
#include "processors/filters/filter_processors.h"
#include "processors/value_path.h"

namespace kestrel {

namespace {
constexpr int16_t kNumber = 8;
// ln(2) / 6: a gain in dB as a factor at 6 dB per doubling.
constexpr double kDbToFactor = 0.115524530093324;
// Single-precision 2π, used for the angular frequency in the prewarp term.
constexpr float kTwoPiSingle = 6.2831854820251465f;
}  // namespace

// ============================================================================
// TDSP3BandEQ
// ============================================================================

void TDSP3BandEQ::SetFrequency(float V) {
  if (std::isnan(V)) return;  // a NaN would poison the history for good
  // The upper bound sits below 16384; Recalculate limits it further to just under half the sample
  // rate.
  ClampSingle(V, 1.0f, 16383.0f);
  Frequency = V;
  Recalculate();
}

void TDSP3BandEQ::SetQ(float V) {
  if (std::isnan(V)) return;
  // Q divides k in Recalculate, so the lower bound also keeps that division away from zero.
  ClampSingle(V, 0.01f, 0.99f);
  Q = V;
  Recalculate();
}

void TDSP3BandEQ::SetLowGain(float V) {
  if (std::isnan(V)) return;
  // The same ±15 dB range applies to all three gains.
  ClampSingle(V, -15.0f, 15.0f);
  LowGain = V;
  Recalculate();
}

void TDSP3BandEQ::SetMidGain(float V) {
  if (std::isnan(V)) return;
  ClampSingle(V, -15.0f, 15.0f);
  MidGain = V;
  Recalculate();
}

void TDSP3BandEQ::SetHighGain(float V) {
  if (std::isnan(V)) return;
  ClampSingle(V, -15.0f, 15.0f);
  HighGain = V;
  Recalculate();
}

// k = 1/tan(π·f·T) is the bilinear-transform prewarp. Tracing the sums shows the DC gain is
// exactly gl and the gain at half the sample rate is exactly gh. For example, at 44100 Hz and f
// 2000, tan(0.1425) ≈ 0.1435, so k ≈ 6.97.
void TDSP3BandEQ::Recalculate() {
  float f = Frequency;
  // tan reaches infinity at half the sample rate, so f is held just below it; at 44100 Hz the
  // limit is about 21940 Hz. Because f is already clamped to 16383, this limit only applies at
  // sample rates below about 32930 Hz.
  const float limit = static_cast<float>(Timing->SampleRate) / 2.01f;
  if (f > limit) f = limit;
  // exp(dB·ln2/6) is 2^(dB/6): 6 dB gives 2, -6 gives 0.5 and -15 gives about 0.177.
  const auto gl = static_cast<float>(std::exp(LowGain * kDbToFactor));
  const auto gm = static_cast<float>(std::exp(MidGain * kDbToFactor));
  const auto gh = static_cast<float>(std::exp(HighGain * kDbToFactor));
  const float k = 1.0f / Tan(kTwoPiSingle * f * Timing->SamplePeriod / 2.0f);
  const float k2 = k * k;
  const float kq = k / Q;
  // n normalises the denominator's leading term to 1. B1 and B2 are the feedback terms that EQStep
  // subtracts.
  const float n = 1.0f / (k2 + kq + 1.0f);
  B1 = (2.0f - 2.0f * k2) * n;
  B2 = (k2 + 1.0f - kq) * n;
  A0 = (kq * gm + gl + k2 * gh) * n;
  A1 = (2.0f * gl - 2.0f * k2 * gh) * n;
  A2 = (k2 * gh + gl - kq * gm) * n;
}

// Coefficients and history are copied into locals for the loop. They are written back afterwards;
// without that, the next block would restart from stale history. Output takes y1, the block's last
// result.
void TDSP3BandEQ::ProcessBuffer() {
  const float* __restrict in = InputPtr[0];
  float* __restrict out = OutBuffer;
  const float a0 = A0, a1 = A1, a2 = A2, b1 = B1, b2 = B2;
  float x1 = X1, x2 = X2, y1 = Y1, y2 = Y2, x0 = X0;
  const int32_t n = Timing->BlockSize;
  for (int32_t i = 0; i < n; ++i) {
    x0 = in[i];
    out[i] = EQStep(x0, a0, a1, a2, b1, b2, x1, x2, y1, y2);
  }
  X0 = x0;
  X1 = x1;
  X2 = x2;
  Y1 = y1;
  Y2 = y2;
  Input = x0;
  Output = y1;
}

// ============================================================================
// TSP3BandEQ
// ============================================================================

TSP3BandEQ::TSP3BandEQ() {
  Polyphonic = true;  // one element per voice in a voice chain
  SetPortCounts(6, 1);
  SetPort(Input(0), "EQIn", "In", "EQ Input", -128, 127, 0, 1, kNumber);
  // The Frq port range reaches 32767, above what SetFrequency accepts, so larger values are
  // clamped on arrival.
  SetPort(Input(1), "EQFrq", "Frq", "EQ center frequency", 1, 32767, 2000, 10, kNumber);
  SetPort(Input(2), "EQ_Q", "Q", "EQ resonance", 1, 32767, 2000, 10, kNumber);
  SetPort(Input(3), "EQ Low", "Low", "EQ low frequency boost amount", -15, 15, 3, 0.125f, kNumber);
  SetPort(Input(4), "EQ Mid", "Mid", "EQ Mid frequency boost amount", -15, 15, 3, 0.125f, kNumber);
  SetPort(Input(5), "EQ High", "High", "EQ High frequency boost amount", -15, 15, 3, 0.125f, kNumber);
  SetOutputPort(Output(0), "EQ Out", "Out", "");
  SetTexts(*this, "3BandEQ", "3BandEQ", "3 Band Equalizer");
}

void TSP3BandEQ::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSP3BandEQ>();
}

void TSP3BandEQ::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

// Each setter recalculates on its own, so a change on one port costs one full coefficient rebuild.
// Port 0 is not handled here.
void TSP3BandEQ::InputChanged(TSPChangeInfo& Info) {
  TDSP3BandEQ* e = EQ(Info.Voice);
  if (!e) return;
  switch (Info.Port) {
    case 1: e->SetFrequency(Info.Value); break;
    case 2: e->SetQ(Info.Value); break;
    case 3: e->SetLowGain(Info.Value); break;
    case 4: e->SetMidGain(Info.Value); break;
    case 5: e->SetHighGain(Info.Value); break;
    default: break;
  }
}

// After the base release, every voice's released parameter falls back to a constant. Frequency
// 2000 and the 3 dB gains match the port defaults.
void TSP3BandEQ::InputReleased(int Index) {
  TSPAlwaysCritical::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSP3BandEQ* e = EQ(v);
    if (!e) continue;
    switch (Index) {
      case 0: e->FillInput(0.0f); break;
      case 1: e->SetFrequency(2000.0f); break;
      case 2: e->SetQ(0.1f); break;
      case 3: e->SetLowGain(3.0f); break;
      case 4: e->SetMidGain(3.0f); break;
      case 5: e->SetHighGain(3.0f); break;
      default: break;
    }
  }
}

// ============================================================================
// Reed and jet tables
// ============================================================================

TSPReedTable::TSPReedTable() {
  Polyphonic = true;
  SetPortCounts(3, 1);
  SetPort(Input(0), "Input", "In", "Reed Input - Normally noise", -128, 127, 1, 1, kNumber);
  SetPort(Input(1), "Size", "Size", "Initial size of reed tip opening", -128, 127, 0, 0.1f, kNumber);
  SetPort(Input(2), "Stiffness", "Stiff", "Reed Stiffness", -128, 127, 0, 0.1f, kNumber);
  SetOutputPort(Output(0), "Output", "Out", "Reed Output");
  SetTexts(*this, "Reed", "Reed", "Reed model (like the reed in a woodwind instrument)");
}

void TSPReedTable::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPSTK_ReedTabl>();
}

void TSPReedTable::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

// Ports other than 0..2 return before UpdateVoiceValue, as does a voice with no element.
void TSPReedTable::InputChanged(TSPChangeInfo& Info) {
  auto* e = static_cast<TDSPSTK_ReedTabl*>(Element(Info.Voice));
  if (!e) return;
  if (Info.Port == 0) e->Input = Info.Value;
  else if (Info.Port == 1) e->SetOffset(Info.Value);
  else if (Info.Port == 2) e->SetSlope(Info.Value);
  else return;
  UpdateVoiceValue(*this, Info.Voice);
}

// Released inputs fall back to constants: silence on the signal, 0.5 for both size and stiffness.
void TSPReedTable::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    auto* e = static_cast<TDSPSTK_ReedTabl*>(Element(v));
    if (!e) continue;
    if (Index == 0) e->Input = 0.0f;
    else if (Index == 1) e->SetOffset(0.5f);
    else if (Index == 2) e->SetSlope(0.5f);
  }
}

TSPJetTable::TSPJetTable() {
  Polyphonic = true;
  SetPortCounts(2, 1);
  SetPort(Input(0), "Input", "In", "Reed Input - Normally noise", -128, 127, 1, 1, kNumber);
  SetPort(Input(1), "Saturate", "Saturate", "Saturation level", -128, 127, 0, 0.1f, kNumber);
  SetOutputPort(Output(0), "Output", "Out", "Reed Output");
  SetTexts(*this, "Jet", "Jet", "Jet model (like the \"Jet\" in a woodwind instrument)");
}

void TSPJetTable::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPSTK_JetTabl>();
}

void TSPJetTable::ElementsCreated() { ReleaseUnconnectedInputs(*this); }

// Ports other than 0 and 1 return before UpdateVoiceValue.
void TSPJetTable::InputChanged(TSPChangeInfo& Info) {
  auto* e = static_cast<TDSPSTK_JetTabl*>(Element(Info.Voice));
  if (!e) return;
  if (Info.Port == 0) e->Input = Info.Value;
  else if (Info.Port == 1) e->SetSaturation(Info.Value);
  else return;
  UpdateVoiceValue(*this, Info.Voice);
}

// A released saturation input becomes 1, which bounds the cubic to ±1.
void TSPJetTable::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    auto* e = static_cast<TDSPSTK_JetTabl*>(Element(v));
    if (!e) continue;
    if (Index == 0) e->Input = 0.0f;
    else if (Index == 1) e->SetSaturation(1.0f);
  }
}

// Each processor type is registered with the factory under its own numeric id.
void RegisterTableProcessors(TProcessorFactory& Factory) {
  Factory.Register<TSP3BandEQ>(150);
  Factory.Register<TSPReedTable>(156);
  Factory.Register<TSPJetTable>(157);
}

}  // namespace kestrel
