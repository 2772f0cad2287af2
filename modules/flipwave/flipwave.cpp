// Rectifier: positive values are flipped negative, negative ones pass.
#include <array>

#include "modules/pw_sdk/PWModule_base.h"
#include "modules/pw_sdk/pw_entry.h"
#include "modules/pw_sdk/pw_pins.h"

namespace kestrel::flipwave {

using namespace kestrel::pw;

class Flipwave final : public PWModule_base {
 public:
  enum Pin { kInput, kOutput, kPinCount };

  explicit Flipwave(PwHostCallback callback) : PWModule_base(callback, PwFourCC("KsFw")) {
    // Flip is installed only here; neither Open nor PinStatusChanged replaces it, so it runs for
    // the module's whole life.
    SetProcessFunction(&Flipwave::Flip);
  }

  void Open() override {
    PWModule_base::Open();
    // The pins exist only after the base Open, and the output is announced as streaming at its
    // clock.
    if (PWPin* out = GetPin(kOutput)) out->TransmitStatus(SampleClock(), kPwStreaming);
  }

  bool GetModuleProperties(PwModuleProperties* p) override {
    p->name = "ZOK Vededuziv2";
    p->id = "ZOK Zururadi2";
    p->about =
        "Flips positive voltages to negative\n"
        "Leaves negative voltages unchanged";
    return true;
  }

  bool GetPinProperties(int index, PwPinProperties* p) override {
    return DescribeStreamPin(kPins, m_buffers, index, p);
  }

  // Only the output's status follows the input; the process never changes.
  void PinStatusChanged(PWPin*) override {
    PWPin* in = GetPin(kInput);
    PWPin* out = GetPin(kOutput);
    if (!in || !out) return;
    // The status is sent directly, not through FollowStatus, so no counting wrapper is installed
    // and the module never asks the host to sleep.
    out->TransmitStatus(SampleClock(), IdleStatus(in->Status(), in->GetValue()));
  }

 private:
  static constexpr std::array<PwPinDeclaration, kPinCount> kPins{{
      {"Input", kPwInput, "0"},
      {"Output", kPwOutput, "0"},
  }};

  void Flip(int offset, int count) {
    const float* in = m_buffers[kInput];
    float* out = m_buffers[kOutput];
    if (!in || !out) return;
    // Example: 0.3 gives -0.3, while -0.3 and 0 pass unchanged; NaN fails the comparison and
    // passes through too.
    for (int i = offset; i < offset + count; ++i) out[i] = in[i] > 0.0f ? -in[i] : in[i];
  }

  std::array<float*, kPinCount> m_buffers{};
};

}  // namespace kestrel::flipwave

PW_MODULE_ENTRY(kestrel::flipwave::Flipwave)
