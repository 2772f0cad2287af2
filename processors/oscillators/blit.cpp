/*
 * Runs the band-limited sawtooth. The setters clamp damping and leak cutoff and restart the train.
 * Process evaluates one sample of the damped harmonic sum and feeds it through the leaky one-pole.
 * The block and sample routines wrap Process with the pitch check, the amplitude input and the
 * factor 3.
 */
#include "processors/oscillators/blit.h"

#include <cmath>

namespace kestrel {

TDSPBlitOscillator::TDSPBlitOscillator() {
  InputPtr[1] = const_cast<float*>(ConstantBlock(TConstantBlock::Three));
  RestartTrain();
}

void TDSPBlitOscillator::SetDamping(float A) {
  A = ClampFinite(A, 0.0001f, 0.9999f);
  if (A == Damping) return;
  Damping = A;
  RestartTrain();
}

void TDSPBlitOscillator::SetLeakCutoff(float F) {
  F = ClampFinite(F, 0.0001f, 0.9999f);
  if (F == LeakCutoff) return;
  LeakCutoff = F;
  RestartTrain();
}

void TDSPBlitOscillator::RestartTrain() {
  CyclePos = 0.0f;
  PeriodStep = 0.0f;
  Period = 0.0f;
  PrevIn = PrevOut = 0.0f;
  const float t = std::tan(3.1415927f * LeakCutoff);
  // With LeakCutoff at 0.0001, t is about 0.000314 and Feedback about -0.99937, so each sample the
  // integrator keeps nearly all of its last output.
  Feedback = -(1.0f - t) / (1.0f + t);
  Gain = 0.5f;
}

void TBlitSawOsc1::Process() {
  // A Period of 0, as left by RestartTrain, forces a fresh period on the next call.
  if (Period == 0.0f || CyclePos >= 1.0f) {
    if (CyclePos >= 1.0f) CyclePos = CyclePos < 2.0f ? CyclePos - 1.0f : CyclePos - std::floor(CyclePos);
    PeriodStep = Increment;
    // An Increment of 0.01 gives a period of 100 samples and 51 harmonics; these values hold until
    // CyclePos reaches 1.
    Period = 1.0f / PeriodStep;
    // Beyond a billion harmonics the count no longer matters; the cap keeps
    // it inside an int32 for absurdly low frequencies.
    Harmonics = TruncInt(std::fmin(Period / 2.0f, 1e9f)) + 1;
    DampingInUse = Damping;
    Rho = Power(2.0f / Period, DampingInUse);
    RhoM = Power(static_cast<float>(Harmonics), Rho);
  }
  // The closed form cancels heavily near theta = 0: evaluate it in double.
  const double theta = 6.283185307179586 * CyclePos;
  CyclePos += PeriodStep;
  const double rho = Rho, rhoM = RhoM, m = Harmonics;
  const double cosT = std::cos(theta);
  const double num = 1.0 - rhoM * std::cos(m * theta) - (cosT - rhoM * std::cos((m - 1.0) * theta)) * rho;
  const double den = (rho * (rho - 2.0 * cosT) + 1.0) * Period;
  const float b = static_cast<float>(num / den) - PeriodStep;
  const float y = (b + PrevIn) * Gain - Feedback * PrevOut;
  PrevIn = b;
  PrevOut = y;
  Output = y;
}

void TBlitSawOsc1::ProcessBuffer() {
  CheckPitch(InputPtr[0][0]);
  const float* amp = InputPtr[1];
  for (int32_t i = 0; i < Timing->BlockSize; ++i) {
    Process();
    OutBuffer[i] = Output * amp[i] * 3.0f;
    Advance(Increment);
  }
}

void TBlitSawOsc1::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  CheckPitch(InputPtr[0][i]);
  Process();
  OutBuffer[i] = Output * InputPtr[1][i] * 3.0f;
  Advance(Increment);
}

}  // namespace kestrel
