// Level follower with separate attack and release. The smoothed mean square
// is put out as log10(ms) + 1, which in the host's volts (x 10) reads
// 20 log10(RMS) + 10: full scale gives 10 V.
#include <array>
#include <cmath>

#include "modules/pw_sdk/PWModule_base.h"
#include "modules/pw_sdk/pw_entry.h"
#include "modules/pw_sdk/pw_pins.h"

namespace kestrel::rms_detector {

using namespace kestrel::pw;

// Each entry of kPins pairs with one Pin value, in the same order: DescribeStreamPin gives pin i
// the declaration kPins[i] and the buffer slot m_buffers[i].
class RmsDetector final : public PWModule_base {
 public:
  enum Pin { kInput, kAttack, kRelease, kOutput, kPinCount };

  explicit RmsDetector(PwHostCallback callback) : PWModule_base(callback, PwFourCC("KsRd")) {
    SetProcessFunction(&RmsDetector::Detect);
  }

  void Open() override {
    PWModule_base::Open();
    if (PWPin* out = GetPin(kOutput)) out->TransmitStatus(SampleClock(), kPwStreaming);
  }

  bool GetModuleProperties(PwModuleProperties* p) override {
    p->name = "RMS detector";
    p->id = "RMS detector with attack & release control";
    p->about =
        "RMS detector with attack and release control\n"
        "Attack and release are in seconds; 0.03 for both gives the classic behaviour.\n"
        "The output is the level in dB RMS, with 10 V full scale.";
    return true;
  }

  bool GetPinProperties(int index, PwPinProperties* p) override {
    return DescribeStreamPin(kPins, m_buffers, index, p);
  }

  void PinStatusChanged(PWPin*) override {
    PWPin* in = GetPin(kInput);
    PWPin* out = GetPin(kOutput);
    if (!in || !out) return;
    FollowStatus(IdleStatus(in->Status(), out->GetValue()), out, &RmsDetector::Detect);
  }

 private:
  static constexpr std::array<PwPinDeclaration, kPinCount> kPins{{
      {"Input", kPwInput, "0.000000001"},
      {"Attack", kPwInput, "0.03"},
      {"Release", kPwInput, "0.03"},
      {"Output", kPwOutput, "0"},
  }};

  // Stream value t is 10 t seconds; below 1e-25 the follower is instant.
  static double Coefficient(float rate, float time) {
    // The negated test also sends a NaN time to 0, the instant follower. At 44100 Hz a stream
    // value of 0.03 is 0.3 s, so the coefficient is exp(-1 / 13230), about 0.999924.
    if (!(time > 1e-25f)) return 0.0;
    return std::exp(-1.0 / (static_cast<double>(rate) * time * 10.0));
  }

  void Detect(int offset, int count) {
    const float* in = m_buffers[kInput];
    const float* attack = m_buffers[kAttack];
    const float* release = m_buffers[kRelease];
    float* out = m_buffers[kOutput];
    if (!in || !attack || !release || !out) return;
    const float rate = GetSampleRate();
    // Attack and release are read once per block, from the block's first sample.
    const double ca = Coefficient(rate, attack[offset]);
    const double cr = Coefficient(rate, release[offset]);
    double ms = MeanSquare;
    for (int i = offset; i < offset + count; ++i) {
      const double q = static_cast<double>(in[i]) * in[i];
      m_last_square = q;
      // A rising square uses the attack coefficient; a falling or equal one uses the release
      // coefficient.
      const double c = ms < q ? ca : cr;
      const double next = q * (1.0 - c) + ms * c;
      // A NaN sample (or inf * 0) must not stick in the follower for good.
      if (!std::isnan(next)) ms = next > 1.0 ? 1.0 : next;
      // An ms of 1 puts out 1 (10 V) and an ms of 0.01 puts out -1 (-10 V). Silence, where ms is
      // 0, gives -1000 instead of log10(0).
      out[i] = ms > 0.0 ? static_cast<float>(std::log10(ms) + 1.0) : -1000.0f;
    }
    // The level carries over to the next block. It starts at 0, so the first output is -1000 until
    // input arrives.
    MeanSquare = ms;
  }

  std::array<float*, kPinCount> m_buffers{};
  double MeanSquare = 0.0;
  double m_last_square = 0.0;
};

}  // namespace kestrel::rms_detector

PW_MODULE_ENTRY(kestrel::rms_detector::RmsDetector)
