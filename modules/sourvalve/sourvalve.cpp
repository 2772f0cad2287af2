// Tube-amplifier style saturator.
//
// The transfer curve is a pair of hyperbolas, C(h) below: close to the
// identity for small |h|, bending into +1 and -1 with a sharpness K set by
// Clip. Bias moves the operating point (g = bias - 1) from symmetric
// clipping at bias 1 to half-wave rectification at bias 0; the curve's value
// at the operating point is subtracted so that silence stays silent. A
// power-supply level S sags under loud output and recovers with Speed over
// an inertia set by Capacity; it divides the drive and scales the output.
// All values are stream units, a tenth of the host's volts.
#include <array>
#include <cmath>

#include "modules/pw_sdk/PWModule_base.h"
#include "modules/pw_sdk/pw_entry.h"
#include "modules/pw_sdk/pw_pins.h"

namespace kestrel::sourvalve {

using namespace kestrel::pw;

class Sourvalve final : public PWModule_base {
 public:
  enum Pin { kIn, kGain, kBias, kClip, kSpeed, kCapacity, kOut, kPinCount };

  explicit Sourvalve(PwHostCallback callback) : PWModule_base(callback, PwFourCC("KsSv")) { ResetState(); }

  void Open() override {
    ResetState();
    SetProcessFunction(&Sourvalve::Saturate);
    PWModule_base::Open();
    if (PWPin* out = GetPin(kOut)) out->TransmitStatus(SampleClock(), kPwStreaming);
  }

  bool GetModuleProperties(PwModuleProperties* p) override {
    p->name = "Sourvalve";
    p->id = "DAV Sourvalve";
    p->about =
        "Sourvalve: tube amplifier simulation with twin hyperbola functions\n"
        "whose clipping hardness is adjustable (Clip). A slider or a modulation\n"
        "signal may drive Bias (default 10) and Gain. Maximum bias gives\n"
        "symmetric clipping, bias 0 a rectified output where only the upper half\n"
        "of the waveform passes, and negative bias goes beyond the rectification\n"
        "point. Speed (default 10) and Capacity (default 10) simulate poor\n"
        "power-supply regulation: lower capacity makes the effect stronger,\n"
        "lower speed (series resistance) makes recovery slower.";
    return true;
  }

  bool GetPinProperties(int index, PwPinProperties* p) override {
    return DescribeStreamPin(kPins, m_buffers, index, p);
  }

 private:
  static constexpr std::array<PwPinDeclaration, kPinCount> kPins{{
      {"In", kPwInput, "0"},
      {"Gain", kPwInput, "5"},
      {"Bias", kPwInput, "10"},
      {"Clip", kPwInput, "5"},
      {"Speed", kPwInput, "10"},
      {"Capacity", kPwInput, "10"},
      {"Out", kPwOutput, "0"},
  }};

  void ResetState() {
    Supply = 1.0f;
    m_last_clip = m_last_gain = m_last_capacity = 1e10f;  // first sample derives all
  }

  float Curve(float h) const {
    // K sqrt((u/K)^2 + 1) in double; K is at least a denormal unless Clip
    // is absurdly large, where the hyperbola degenerates to |u|.
    auto hyperbola = [this](float u) {
      const double k = Hardness;
      return k > 0.0 ? k * std::sqrt((u / k) * (u / k) + 1.0) : std::fabs(static_cast<double>(u));
    };
    if (h > 0.0f) {
      const float u = h - Knee;
      return static_cast<float>(1.0 - (hyperbola(u) - u) / 2.0);
    }
    const float u = h + Knee;
    return static_cast<float>((u + hyperbola(u)) / 2.0 - 1.0);
  }

  void Saturate(int offset, int count) {
    for (float* b : m_buffers)
      if (!b) return;
    const float* in = m_buffers[kIn];
    const float* gain = m_buffers[kGain];
    const float* bias = m_buffers[kBias];
    const float* clip = m_buffers[kClip];
    const float* speed = m_buffers[kSpeed];
    const float* capacity = m_buffers[kCapacity];
    float* out = m_buffers[kOut];

    for (int i = offset; i < offset + count; ++i) {
      if (clip[i] != m_last_clip) {
        m_last_clip = clip[i];
        Hardness = static_cast<float>(std::exp2((1.0f - clip[i]) * 10.0f) * 0.00390625);
        Knee = 1.0f - Hardness * Hardness / 4.0f;
      }
      if (capacity[i] != m_last_capacity) {
        m_last_capacity = capacity[i];
        Inertia = static_cast<float>(std::exp2(capacity[i] * 10.0f) * 1000.0);
      }
      if (gain[i] != m_last_gain) {
        m_last_gain = gain[i];
        Drive = static_cast<float>(std::exp2((gain[i] - 0.5f) * 10.0f));
      }
      const float g = bias[i] - 1.0f;
      const float h = in[i] * Drive / Supply + g;
      BiasLevel = Curve(g);
      // At bias 2 the output scale 1 / (2 - bias) has no value: give silence
      // rather than an infinity or NaN that would stick in the supply.
      const float span = 2.0f - bias[i];
      const float y = span != 0.0f ? (Curve(h) - BiasLevel) * Supply / span : 0.0f;
      out[i] = y;

      if (capacity[i] < 1.0f) {
        const float t = (2.0f * speed[i] - std::fabs(y)) / Inertia + Supply;
        if (t > 1.0f)
          Supply = (Supply + 1.0f) / 2.0f;  // halve the distance, never overshoot
        else if (t < 0.01f)
          Supply = 0.01f;
        else if (t == t)
          Supply = t;  // a NaN input leaves the supply where it was
      }
    }
  }

  std::array<float*, kPinCount> m_buffers{};
  float Supply;          // S
  float Hardness = 0.0f; // K
  float Knee = 0.0f;     // O
  float Drive = 1.0f;    // G
  float Inertia = 1.0f;  // T
  float BiasLevel = 0.0f;  // B
  float m_last_clip;
  float m_last_gain;
  float m_last_capacity;
};

}  // namespace kestrel::sourvalve

PW_MODULE_ENTRY(kestrel::sourvalve::Sourvalve)
