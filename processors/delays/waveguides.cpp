/*
 * Holds the out-of-line parts of the waveguide element and the four waveguide processors.
 * WrapIntoRing and SetDelayTime keep the read and write positions inside the ring whenever its
 * length changes, so each sample's step starts inside the buffer. Each processor constructor sets
 * its help text and then one shared port layout chosen by kind. NewElement builds the matching
 * element, and all four processors are registered with the factory.
 */
#include "processors/delays/waveguides.h"

#include <cmath>

#include "engine/factory.h"
#include "engine/port_setup.h"

namespace kestrel {

// ============================================================================
// Element
// ============================================================================

float TDSPWaveguideBase::WrapIntoRing(float X, float Cells) {
  // One add or subtract covers values within one ring of the range: with Cells = 100, X = 105
  // gives 5 and X = -3 gives 97.
  if (X >= Cells)
    X -= Cells;
  else if (X < 0.0f)
    X += Cells;
  if (X >= 0.0f && X < Cells) return X;
  // Values farther out fall to fmod: X = -250 becomes -150 above, -50 here and 50 after adding
  // Cells.
  X = std::fmod(X, Cells);
  if (X < 0.0f) X += Cells;
  // NaN, infinities, and -tiny + Cells rounding up to Cells.
  return X >= 0.0f && X < Cells ? X : 0.0f;
}

void TDSPWaveguideBase::SetDelayTime(float T) {
  TDSPDelay::SetDelayTime(T);
  FitFractionalRing();
  // A writer left past the end of a shorter ring restarts at 0 rather than wrapping: WritePos 300
  // with 200 cells goes to cell 0.
  if (WritePos >= DelayWhole) WritePos = 0;
  // A shorter ring must not leave the reader outside it.
  ReadPos = WrapIntoRing(ReadPos, static_cast<float>(DelayWhole));
}

// ============================================================================
// Processors
// ============================================================================

namespace {

constexpr const char* kWaveguideText =
    "A delay for waveguides with adjustable pitch . \r\nThe length is useful "
    "for creating differnet tones .";
constexpr const char* kFMWaveguideText =
    "A delay for waveguides with adjustable pitch . \r\nThe length is useful "
    "for creating different tones . \r\nUse "
    "the modulation input to modulate the offset position .";
constexpr const char* kWaveguide2Text =
    "A delay for waveguides with adjustable pitch . \r\nThe length is useful "
    "for creating differnet tones . \r\nThe "
    "probability factor determines the chances that \r\nthe delayline gets "
    "filtered.";
constexpr const char* kFMWaveguide2Text =
    "A delay for waveguides with adjustable pitch . \r\nThe length is useful "
    "for creating differnet tones . \r\nUse "
    "the modulation input to modulate the offset position .";
constexpr const char* kProbabilityText = "Probability that delay position gets filtered";
constexpr int16_t kNumber = 8;

enum class TWaveguidePorts { Plain, Random, Modulated, ModulatedRandom };

// The ports every waveguide shares, then the fifth and sixth of its kind.
void SetupWaveguidePorts(TSPDelay& P, TWaveguidePorts Kind) {
  // Plain takes 4 inputs, Modulated 5, and Random and ModulatedRandom 6 each.
  const int inputs = Kind == TWaveguidePorts::Plain ? 4 : Kind == TWaveguidePorts::Modulated ? 5 : 6;
  P.SetPortCounts(inputs, 1);
  SetPort(P.Input(0), "", "I", "Audio Input data used to excite the waveguide .", -128, 127, 0, 0.5f, kNumber);
  SetPort(P.Input(1), "", "Dly", "Length of delay in samples", 1, 2048, 128, 1, kNumber);
  SetPort(P.Input(2), "", "Fbk", "Feedback amount", -1, 1, 0.75f, 0.01f, kNumber);
  const bool fm2 = Kind == TWaveguidePorts::ModulatedRandom;
  // Only ModulatedRandom gives this port a first text of P and the name Pitch; the other kinds
  // leave the first text empty and name it P.
  SetPort(P.Input(3), fm2 ? "P" : "", fm2 ? "Pitch" : "P", "Pitch of the waveguide delay", -128, 127, 48, 1, kNumber);
  // The fifth input is a placeholder on Random and the offset modulation on both modulated kinds;
  // Plain has no fifth input.
  if (Kind == TWaveguidePorts::Random)
    SetPort(P.Input(4), "", "N/A", "Do not use", 0, 1, 0.75f, 0.01f, kNumber);
  else if (Kind != TWaveguidePorts::Plain)
    SetPort(P.Input(4), "", "Mod", "Modulates the waveguide offset position .", -128, 127, 0, 0.2f, kNumber);
  // The sixth input exists only on the two random kinds, labelled R>P on ModulatedRandom and R<P
  // on Random.
  if (inputs > 5)
    SetPort(P.Input(5), "Probability", fm2 ? "R>P" : "R<P", kProbabilityText, 0, 1, 0.75f, 0.01f, kNumber);
  SetOutputPort(P.Output(0), "", "O", Kind == TWaveguidePorts::Plain ? "The delayed signal" : "The guided signal");
}

}  // namespace

// Each constructor sets its texts before its ports, and NewElement pairs the processor with the
// element class of the same kind.
TSPWaveGuideDelay::TSPWaveGuideDelay() {
  SetTexts("Waveguide", kWaveguideText);
  SetupWaveguidePorts(*this, TWaveguidePorts::Plain);
}
std::unique_ptr<TDSPDelay> TSPWaveGuideDelay::NewElement() const { return std::make_unique<TDSPWaveguideDelay>(); }

TSPWaveGuideDelay2::TSPWaveGuideDelay2() {
  SetTexts("Waveguide2", kWaveguide2Text);
  SetupWaveguidePorts(*this, TWaveguidePorts::Random);
}
std::unique_ptr<TDSPDelay> TSPWaveGuideDelay2::NewElement() const { return std::make_unique<TDSPWaveGuideDelay2>(); }

TSPWaveGuideDelayFM1::TSPWaveGuideDelayFM1() {
  SetTexts("FMWaveguide", kFMWaveguideText);
  SetupWaveguidePorts(*this, TWaveguidePorts::Modulated);
}
std::unique_ptr<TDSPDelay> TSPWaveGuideDelayFM1::NewElement() const {
  return std::make_unique<TDSPWaveGuideDelayFM1>();
}

TSPWaveGuideDelayFM2::TSPWaveGuideDelayFM2() {
  SetTexts("FMWaveguide2", kFMWaveguide2Text);
  SetupWaveguidePorts(*this, TWaveguidePorts::ModulatedRandom);
}
std::unique_ptr<TDSPDelay> TSPWaveGuideDelayFM2::NewElement() const {
  return std::make_unique<TDSPWaveGuideDelayFM2>();
}

// Numbers 101 to 104 go to Plain, Random, Modulated and ModulatedRandom, in that order.
void RegisterWaveguides(TProcessorFactory& Factory) {
  Factory.Register<TSPWaveGuideDelay>(101);
  Factory.Register<TSPWaveGuideDelay2>(102);
  Factory.Register<TSPWaveGuideDelayFM1>(103);
  Factory.Register<TSPWaveGuideDelayFM2>(104);
}

}  // namespace kestrel
