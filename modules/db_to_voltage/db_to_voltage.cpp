// dB to linear control voltage. In the host's volts the input is a level in
// dB and the output Vref * 10^(dB / 20); in stream units (a tenth of a volt)
// that is 10^(d / 2) * v.
#include <array>
#include <cmath>

#include "modules/pw_sdk/PWModule_base.h"
#include "modules/pw_sdk/pw_entry.h"
#include "modules/pw_sdk/pw_pins.h"

namespace kestrel::db_to_voltage {

using namespace kestrel::pw;

class Module final : public PWModule_base {
 public:
  enum Pin { kDbIn, kVref, kVoltsOut, kPinCount };

  explicit Module(PwHostCallback callback) : PWModule_base(callback, PwFourCC("KsDv")) { ResetConversion(); }

  void Open() override {
    SetProcessFunction(&Module::Convert);
    PWModule_base::Open();
    ResetConversion();
    if (PWPin* out = GetPin(kVoltsOut)) out->TransmitStatus(SampleClock(), kPwStreaming);
  }

  bool GetModuleProperties(PwModuleProperties* p) override {
    p->name = "dB to Voltage";
    p->id = "Convert dB to control voltage";
    p->about = "dB to Voltage module V1.2";
    return true;
  }

  bool GetPinProperties(int index, PwPinProperties* p) override {
    return DescribeStreamPin(kPins, m_buffers, index, p);
  }

  // The output rests when both inputs rest; its value decides "just changed".
  void PinStatusChanged(PWPin*) override {
    PWPin* db = GetPin(kDbIn);
    PWPin* vref = GetPin(kVref);
    PWPin* out = GetPin(kVoltsOut);
    if (!db || !vref || !out) return;
    const int status = db->Status() > vref->Status() ? db->Status() : vref->Status();
    FollowStatus(IdleStatus(status, out->GetValue()), out, &Module::Convert);
  }

 private:
  static constexpr std::array<PwPinDeclaration, kPinCount> kPins{{
      {"dB in", kPwInput, "0", "0,-100,0,-100"},
      {"Vref", kPwInput, "1"},
      {"Volts out", kPwOutput, "0"},
  }};

  static float ToVolts(float db, float vref) {
    return static_cast<float>(std::pow(10.0, db * 0.5) * vref * 10.0 * 0.1);
  }

  // The remembered inputs start as sentinels; the result is kept consistent
  // with them so that a host whose first values equal them reads a real value.
  void ResetConversion() {
    m_last_db = -120.0f;
    m_last_vref = -1.0f;
    m_result = ToVolts(m_last_db, m_last_vref);
  }

  // Inputs are read once per run: the frame starts a new run at every event.
  void Convert(int offset, int count) {
    const float* db = m_buffers[kDbIn];
    const float* vref = m_buffers[kVref];
    float* out = m_buffers[kVoltsOut];
    if (!db || !vref || !out) return;
    const float d = db[offset];
    const float v = vref[offset];
    if (d != m_last_db || v != m_last_vref) {
      m_result = ToVolts(d, v);
      m_last_db = d;
      m_last_vref = v;
    }
    for (int i = offset; i < offset + count; ++i) out[i] = m_result;
  }

  std::array<float*, kPinCount> m_buffers{};
  float m_last_db;
  float m_last_vref;
  float m_result;
};

}  // namespace kestrel::db_to_voltage

PW_MODULE_ENTRY(kestrel::db_to_voltage::Module)
