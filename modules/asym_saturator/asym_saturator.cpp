// Asymmetric parabolic soft clipper: each half-wave follows
// y = x (1 - |x| / 4L), which reaches exactly its limit L at |x| = 2L with
// zero slope and stays there.
#include <array>

#include "modules/pw_sdk/PWModule_base.h"
#include "modules/pw_sdk/pw_entry.h"
#include "modules/pw_sdk/pw_pins.h"

namespace kestrel::asym_saturator {

using namespace kestrel::pw;

// One half-wave's limit with the values derived from it.
struct HalfWave {
  // Set derives knee and inv_4l from this value; Update compares against it.
  float limit = 0.0f;
  float knee = 0.0f;      // 2L: where the parabola meets its limit
  float inv_4l = 0.0f;    // 1 / 4L

  explicit HalfWave(float l) { Set(l); }
  void Set(float l) {
    limit = l;
    knee = 2.0f * l;
    // Saturate multiplies by this value, so no division is done per sample.
    inv_4l = 1.0f / (4.0f * l);
  }
  void Update(float l) {
    // Recomputes only when the limit differs from the last one, so a steady limit costs no
    // division per call.
    if (l != limit) Set(l);
  }
};

class AsymSaturator final : public PWModule_base {
 public:
  enum Pin { kInput, kPositiveLimit, kNegativeLimit, kOutput, kPinCount };

  explicit AsymSaturator(PwHostCallback callback) : PWModule_base(callback, PwFourCC("KsAs")) {
    SetProcessFunction(&AsymSaturator::Saturate);
  }

  void Open() override {
    // Reinstalls Saturate so that a counting wrapper installed earlier by FollowStatus does not
    // carry over into a reopened module.
    SetProcessFunction(&AsymSaturator::Saturate);
    PWModule_base::Open();
    // GetPin works only after the base Open has bound the pins; the status is stamped with the
    // clock that the base Open read.
    if (PWPin* out = GetPin(kOutput)) out->TransmitStatus(SampleClock(), kPwStreaming);
  }

  bool GetModuleProperties(PwModuleProperties* p) override {
    p->name = "TR-OV DadEvo RIvu";
    p->id = "TR-OV DadEvo RIvu";
    p->about =
        "Asymmetric saturator\n"
        "A parabolic soft clipper with its own limit for each half-wave:\n"
        "an input of twice a limit or more gives exactly that limit.";
    return true;
  }

  bool GetPinProperties(int index, PwPinProperties* p) override {
    return DescribeStreamPin(kPins, m_buffers, index, p);
  }

  void PinStatusChanged(PWPin*) override {
    PWPin* in = GetPin(kInput);
    if (!in) return;
    // Only the input decides the output's status; changes on either limit pin leave it alone.
    FollowStatus(IdleStatus(in->Status(), in->GetValue()), GetPin(kOutput),
                 &AsymSaturator::Saturate);
  }

 private:
  static constexpr std::array<PwPinDeclaration, kPinCount> kPins{{
      {"input", kPwInput, "0"},
      {"+ limit", kPwInput, "5"},
      {"- limit", kPwInput, "5"},
      {"output", kPwOutput, "0"},
  }};

  void Saturate(int offset, int count) {
    const float* in = m_buffers[kInput];
    const float* pos_limit = m_buffers[kPositiveLimit];
    const float* neg_limit = m_buffers[kNegativeLimit];
    float* out = m_buffers[kOutput];
    if (!in || !pos_limit || !neg_limit || !out) return;
    // Each limit is read once, at the run's first sample, and holds for the whole run.
    m_positive.Update(pos_limit[offset]);
    m_negative.Update(neg_limit[offset]);
    for (int i = offset; i < offset + count; ++i) {
      const float x = in[i];
      float y;
      if (x > 0.0f) {
        // Example with limit 5, so knee 10: x = 4 gives 4 * (1 - 0.2) = 3.2. x = 10 takes the
        // parabola and gives exactly 5, and x = 12 gives 5.
        y = x > m_positive.knee ? m_positive.limit : x * (1.0f - x * m_positive.inv_4l);
      } else if (x < 0.0f) {
        const float f = -x;
        // Mirrors the positive case on f = |x|: with limit 5, x = -4 gives -3.2 and x = -12 gives
        // -5.
        y = f > m_negative.knee ? -m_negative.limit : x * (1.0f - f * m_negative.inv_4l);
      } else {
        y = x;  // with a zero limit, 0 * (1 - 0 * inf) would be NaN
      }
      out[i] = y;
    }
  }

  std::array<float*, kPinCount> m_buffers{};
  // Placeholders only; the first Saturate call replaces them with the pins' values.
  HalfWave m_positive{0.5f};
  HalfWave m_negative{0.5f};
};

}  // namespace kestrel::asym_saturator

PW_MODULE_ENTRY(kestrel::asym_saturator::AsymSaturator)
