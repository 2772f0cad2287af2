#pragma once
// Shared pieces of the filter tests: an element on its own timing record,
// the steady-state gain of a sine measured through it, and the analytic
// magnitude of a biquad-style transfer function in double precision.
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/timing.h"
#include "processors/filters/filter_element.h"

namespace kestrel::test {

// A filter element with its own timing record, outside any design.
template <class T>
struct TFilterRig {
  explicit TFilterRig(int SampleRate = 44100) : Element(std::make_unique<T>()) {
    ComputeTiming(Timing, SampleRate, SampleRate / 1000);
    Element->SetTiming(&Timing);
  }
  T& operator*() { return *Element; }
  T* operator->() { return Element.get(); }
  float Step(float X) {
    Element->Input = X;
    Element->Process();
    return Element->Output;
  }
  TDSPTimingInfo Timing;
  std::unique_ptr<T> Element;
};

// Amplitude of the Hz component of the element's output for a unit sine,
// after one second of settling, from one second of output.
inline double MeasureGain(TDSPFilter& F, double Hz, double Amplitude = 1.0) {
  const int rate = F.Timing->SampleRate;
  const double w = 2.0 * std::numbers::pi * Hz / rate;
  double s = 0.0, c = 0.0;
  for (int n = 0; n < 2 * rate; ++n) {
    F.Input = static_cast<float>(Amplitude * std::sin(w * n));
    F.Process();
    if (n >= rate) {
      s += F.Output * std::sin(w * n);
      c += F.Output * std::cos(w * n);
    }
  }
  return 2.0 / rate * std::hypot(s, c) / Amplitude;
}

// |H| at Hz of y = sum b[k] x[n-k] - sum a[k] y[n-k] (a[0] is 1, unused).
inline double Magnitude(const std::vector<double>& B, const std::vector<double>& A, double Hz, double Rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * Hz / Rate);
  std::complex<double> num = 0.0, den = 1.0, zk = 1.0;
  for (size_t k = 0; k < B.size(); ++k, zk *= z1) num += B[k] * zk;
  zk = z1;
  for (size_t k = 1; k < A.size(); ++k, zk *= z1) den += A[k] * zk;
  return std::abs(num / den);
}

}  // namespace kestrel::test
