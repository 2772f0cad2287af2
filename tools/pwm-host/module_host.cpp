/*
 * Hosts one module through the record its entry returns. The constructor registers record and host
 * in a global list, since the module's callback carries no user argument, and reads the module and
 * pin properties. Open must run before Render: it sets rate and block size and points each stream
 * pin's variable at a host-owned buffer one block long. Render turns a RenderPlan into per-sample
 * buffer writes and pin-update events stamped with m_clock, processes block by block and gathers
 * the output pin's buffer. Callbacks reach Answer, which records status reports, delivered values
 * and sleep requests.
 */
#include "tools/pwm-host/module_host.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace kestrel::pwm_host {
namespace {

// The callback has no user argument: hosts are found by their record.
std::mutex g_registry_mutex;
// Pairs each live host with the record its module returned; the constructor adds the entry and the
// destructor removes it.
std::vector<std::pair<const pw::HostRecord*, ModuleHost*>> g_registry;

// A record that no host registered gives null, and Callback then answers 0.
ModuleHost* FindHost(const pw::HostRecord* record) {
  std::lock_guard lock(g_registry_mutex);
  for (const auto& [r, host] : g_registry)
    if (r == record) return host;
  return nullptr;
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// Parses the leading number as volts and divides by 10: "5" gives 0.5 and "2.5V" gives 0.25; text
// that does not start with a number gives 0.
float StreamValueOfText(const std::string& text) {
  float volts = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), volts);
  return ec == std::errc() && end != text.data() ? volts / 10.0f : 0.0f;
}

ModuleHost::ModuleHost(pw::PwEntryPoint entry, int host_pin_count)
    : m_host_pin_count(host_pin_count) {
  // The record is not registered yet, so any callback made from inside the entry finds no host and
  // gets 0.
  m_record = entry ? entry(&ModuleHost::Callback) : nullptr;
  if (!m_record || !m_record->dispatcher || !m_record->process)
    throw std::runtime_error("the module's entry answered no record");
  {
    std::lock_guard lock(g_registry_mutex);
    // Registered before the first Dispatch, so callbacks during the property queries below reach
    // this host.
    g_registry.emplace_back(m_record, this);
  }

  pw::PwModuleProperties properties{};
  if (Dispatch(pw::kPwGetModuleProperties, 0, 0, &properties)) {
    m_info.name = Text(properties.name);
    m_info.id = Text(properties.id);
    m_info.about = Text(properties.about);
  }
  // Pins are read in order until the module answers 0, at most kPwMaxPins, so each pin's index
  // equals its position in m_pins.
  for (int i = 0; i < pw::kPwMaxPins; ++i) {
    pw::PwPinProperties pin{};
    if (!Dispatch(pw::kPwGetPinProperties, i, 0, &pin)) break;
    PinInfo info;
    info.index = i;
    info.name = Text(pin.name);
    info.direction = pin.direction;
    info.datatype = pin.datatype;
    info.default_text = Text(pin.default_value);
    info.datatype_extra = Text(pin.datatype_extra);
    info.variable = pin.variable_address;
    info.default_value = StreamValueOfText(info.default_text);
    m_pins.push_back(std::move(info));
  }
  // A count of zero or below means the declared pins are reported.
  if (m_host_pin_count <= 0) m_host_pin_count = static_cast<int>(m_pins.size());
}

ModuleHost::~ModuleHost() {
  // Close is sent while the registry entry still routes callbacks to this host.
  Dispatch(pw::kPwClose);
  std::lock_guard lock(g_registry_mutex);
  std::erase_if(g_registry, [this](const auto& entry) { return entry.second == this; });
}

int ModuleHost::FindPin(const std::string& name) const {
  for (const PinInfo& pin : m_pins)
    if (pin.name == name) return pin.index;
  return -1;
}

int ModuleHost::FirstPin(int direction) const {
  for (const PinInfo& pin : m_pins)
    if (pin.direction == direction) return pin.index;
  return -1;
}

std::int32_t ModuleHost::Dispatch(int opcode, int index, int value, void* ptr, float option) {
  return m_record->dispatcher(m_record, opcode, index, value, ptr, option);
}

void ModuleHost::Open(float sample_rate, int block_size) {
  m_block_size = std::max(block_size, 1);
  Dispatch(pw::kPwSetSampleRate, 0, 0, nullptr, sample_rate);
  Dispatch(pw::kPwSetBlockSize, 0, m_block_size);
  // Stream pins get a buffer each; its address goes where the module asked.
  m_buffers.assign(m_pins.size(), {});
  for (const PinInfo& pin : m_pins) {
    if (pin.datatype != pw::kPwStream || !pin.variable) continue;
    std::vector<float>& buffer = m_buffers[static_cast<std::size_t>(pin.index)];
    buffer.assign(static_cast<std::size_t>(m_block_size), 0.0f);
    float* address = buffer.data();
    // Writes the buffer's address into the module's variable; the buffers are only indexed from
    // here on, never resized until the next Open, so the address stays valid.
    std::memcpy(pin.variable, &address, sizeof address);
  }
  Dispatch(pw::kPwOpen);
}

void ModuleHost::QueueEvent(const pw::PwEvent& event) {
  // The copy gives Dispatch a writable pointer while the caller's event stays const.
  pw::PwEvent copy = event;
  Dispatch(pw::kPwAddEvent, 0, 0, &copy);
}

void ModuleHost::QueuePinUpdate(std::uint32_t time_stamp, int pin, int status, int value) {
  pw::PwEvent event{};
  event.time_stamp = time_stamp;
  event.event_type = pw::kPwEventPinUpdate;
  event.parm1 = status;
  event.parm2 = value;
  event.parm3 = pin;
  QueueEvent(event);
}

void ModuleHost::Process(int offset, int frames) { m_record->process(m_record, offset, frames); }

std::vector<float>& ModuleHost::Buffer(int pin) { return m_buffers.at(static_cast<std::size_t>(pin)); }

RenderPlan ModuleHost::DefaultPlan(std::size_t frames) const {
  RenderPlan plan;
  plan.frames = frames;
  for (const PinInfo& pin : m_pins) plan.values.push_back(pin.default_value);
  plan.output_pin = FirstPin(pw::kPwOutput);
  return plan;
}

std::vector<float> ModuleHost::Render(const RenderPlan& plan) {
  std::vector<PinChange> changes = plan.changes;
  std::stable_sort(changes.begin(), changes.end(),
                   [](const PinChange& a, const PinChange& b) { return a.sample < b.sample; });
  std::vector<float> current = plan.values;
  current.resize(m_pins.size(), 0.0f);

  // Only inputs other than the streamed one, and only those with a buffer, receive held values on
  // each sample.
  std::vector<int> held_pins;  // inputs whose buffers hold a value
  for (const PinInfo& pin : m_pins) {
    if (pin.direction != pw::kPwInput || pin.index == plan.stream_pin) continue;
    if (!m_buffers.empty() && !m_buffers[static_cast<std::size_t>(pin.index)].empty())
      held_pins.push_back(pin.index);
  }

  // Every input's starting state at the first sample.
  for (const PinInfo& pin : m_pins)
    if (pin.direction == pw::kPwInput)
      QueuePinUpdate(m_clock, pin.index, pin.index == plan.stream_pin ? pw::kPwStreaming : pw::kPwChanged);

  std::vector<float> output(plan.frames, 0.0f);
  std::size_t next_change = 0;
  for (std::size_t done = 0; done < plan.frames;) {
    const std::size_t n = std::min(static_cast<std::size_t>(m_block_size), plan.frames - done);
    for (std::size_t j = 0; j < n; ++j) {
      // A change applies at the first sample at or past its own, stamped with that sample's clock:
      // with block 1024, a change at sample 1500 applies in the second block at j 476.
      for (; next_change < changes.size() && changes[next_change].sample <= done + j; ++next_change) {
        const PinChange& change = changes[next_change];
        // Changes to the streamed pin or to a negative pin are consumed and ignored.
        if (change.pin == plan.stream_pin || change.pin < 0) continue;
        if (static_cast<std::size_t>(change.pin) < current.size()) current[static_cast<std::size_t>(change.pin)] = change.value;
        QueuePinUpdate(m_clock + static_cast<std::uint32_t>(j), change.pin, pw::kPwChanged);
      }
      for (int pin : held_pins) Buffer(pin)[j] = current[static_cast<std::size_t>(pin)];
      // The streamed pin gets the plan's stream, then silence once the stream runs out.
      if (plan.stream_pin >= 0 && !Buffer(plan.stream_pin).empty())
        Buffer(plan.stream_pin)[j] = done + j < plan.stream.size() ? plan.stream[done + j] : 0.0f;
    }
    Process(0, static_cast<int>(n));
    // With no buffer on the output pin, its part of the result stays 0.
    if (plan.output_pin >= 0 && !Buffer(plan.output_pin).empty())
      std::copy_n(Buffer(plan.output_pin).begin(), n, output.begin() + static_cast<std::ptrdiff_t>(done));
    // m_clock carries over between Render calls, so a second render goes on from where the last
    // one ended instead of restarting at 0.
    m_clock += static_cast<std::uint32_t>(n);
    done += n;
  }
  return output;
}

std::int32_t PW_CDECL ModuleHost::Callback(pw::HostRecord* record, std::int32_t opcode,
                                           std::int32_t index, std::int32_t value, void* ptr,
                                           float) {
  ModuleHost* host = FindHost(record);
  return host ? host->Answer(opcode, index, value, ptr) : 0;
}

std::int32_t ModuleHost::Answer(int opcode, int index, int value, void* ptr) {
  switch (opcode) {
    case pw::kPwHostSetPinStatus:
    case pw::kPwHostSetPinStatusAt:
      m_status_reports.push_back({opcode, index, value,
                                  static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ptr))});
      return 0;
    case pw::kPwHostIsPinActive:
      // Pins at or past the host pin count are reported inactive, which is how --host-pins reports
      // fewer pins than declared.
      return index >= 0 && index < m_host_pin_count ? 1 : 0;
    case pw::kPwHostDeliverValue:
      m_delivered.emplace_back(index, value);
      return 0;
    case pw::kPwHostGetSampleClock:
    case pw::kPwHostGetBufferStart:
      // Both answer the clock at the start of the current block, since m_clock advances only after
      // Process returns.
      return static_cast<std::int32_t>(m_clock);
    case pw::kPwHostSleep:
      ++m_sleep_requests;
      return 0;
    case pw::kPwHostGetPinCount:
      return m_host_pin_count;
    default:
      return 0;
  }
}

}  // namespace kestrel::pwm_host
