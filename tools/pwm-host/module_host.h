// The host side of the module protocol, enough to drive one module
// instance: it answers the module's callbacks, owns one block-sized float
// buffer per declared stream pin, queues pin events and calls the process
// entry block by block.
//
// Values are stream units, a tenth of the host's volts; default texts are
// volts and are converted on reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/pw_sdk/pw_types.h"

namespace kestrel::pwm_host {

struct ModuleInfo {
  std::string name;
  std::string id;
  std::string about;
};

struct PinInfo {
  int index = 0;
  std::string name;
  int direction = pw::kPwInput;
  int datatype = pw::kPwStream;
  std::string default_text;
  std::string datatype_extra;
  void* variable = nullptr;
  float default_value = 0.0f;  // the default text in stream units
};

// A status the module sent for one of its pins.
struct StatusReport {
  int opcode;  // kPwHostSetPinStatus or kPwHostSetPinStatusAt
  int pin;
  int status;
  std::uint32_t clock;
};

// One value change of an input pin at a sample of the render.
struct PinChange {
  std::uint32_t sample;
  int pin;
  float value;
};

struct RenderPlan {
  std::size_t frames = 0;
  std::vector<float> values;       // per pin, the value before any change
  int stream_pin = -1;             // pin fed sample by sample from stream
  std::vector<float> stream;       // past its end the pin reads 0
  std::vector<PinChange> changes;  // in any order; ignored for the stream pin
  int output_pin = -1;
};

class ModuleHost {
 public:
  // Calls entry and reads the module's properties and pins. host_pin_count
  // is what the host answers when asked how many pins the instance has
  // (0: as many as declared). Throws std::runtime_error if entry answers 0.
  explicit ModuleHost(pw::PwEntryPoint entry, int host_pin_count = 0);
  ~ModuleHost();  // closes the instance
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  const ModuleInfo& Info() const { return m_info; }
  const std::vector<PinInfo>& Pins() const { return m_pins; }
  // The index of the pin with this name, or -1.
  int FindPin(const std::string& name) const;
  int FirstPin(int direction) const;

  // Rate, block size, buffers, Open.
  void Open(float sample_rate, int block_size);

  // Protocol level, for tests of the frame.
  pw::HostRecord* Record() const { return m_record; }
  std::int32_t Dispatch(int opcode, int index = 0, int value = 0, void* ptr = nullptr,
                        float option = 0.0f);
  void QueueEvent(const pw::PwEvent& event);
  void QueuePinUpdate(std::uint32_t time_stamp, int pin, int status, int value = 0);
  // The host's clock, which is also where every pin buffer starts.
  void SetClock(std::uint32_t clock) { m_clock = clock; }
  std::uint32_t Clock() const { return m_clock; }
  void Process(int offset, int frames);
  // Declared stream pins only; empty for others.
  std::vector<float>& Buffer(int pin);

  // Renders plan through the module from the current clock on and returns
  // the output pin's samples. Open must have been called.
  std::vector<float> Render(const RenderPlan& plan);
  RenderPlan DefaultPlan(std::size_t frames) const;

  // What the module told the host.
  const std::vector<StatusReport>& StatusReports() const { return m_status_reports; }
  int SleepRequests() const { return m_sleep_requests; }
  const std::vector<std::pair<int, int>>& DeliveredValues() const { return m_delivered; }

  // The callback every instance is given; finds its host by record address.
  static std::int32_t PW_CDECL Callback(pw::HostRecord* record, std::int32_t opcode,
                                        std::int32_t index, std::int32_t value, void* ptr,
                                        float option);

 private:
  std::int32_t Answer(int opcode, int index, int value, void* ptr);

  pw::HostRecord* m_record = nullptr;
  int m_host_pin_count;
  ModuleInfo m_info;
  std::vector<PinInfo> m_pins;
  std::vector<std::vector<float>> m_buffers;
  int m_block_size = 0;
  std::uint32_t m_clock = 0;
  std::vector<StatusReport> m_status_reports;
  int m_sleep_requests = 0;
  std::vector<std::pair<int, int>> m_delivered;
};

// Volts text to stream units; 0 for text that is not a number.
float StreamValueOfText(const std::string& text);

}  // namespace kestrel::pwm_host
