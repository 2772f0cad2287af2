/*
 * Implements the frame that sits between the host's record calls and a module. Dispatch routes
 * each host opcode to a virtual method. Open must run before any pin is used, because it counts
 * the declared pins and binds one PWPin per host pin. AddEvent copies each host event into a list
 * sorted by time stamp, taking the copy from a chunked free-list pool. ProcessEvents walks that
 * list, running the installed sub-process up to each event's sample and then handling and
 * recycling the event; delayed calls travel on the same queue, and FollowStatus can swap in a
 * counting process that asks the host to sleep.
 */
#include "modules/pw_sdk/PWModule_base.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "modules/pw_sdk/pw_check.h"
#include "modules/pw_sdk/pw_entry.h"

namespace kestrel::pw {
namespace {

// Size of the pool's first chunk; each later chunk doubles it, capped at 64 << 10 = 65536 events.
constexpr int kFirstEventChunk = 64;

// a comes before b on the wrapping sample clock.
bool Before(std::uint32_t a, std::uint32_t b) {
  // Wrap-safe: a = 0xFFFFFFF0, b = 0x10 gives a - b = 0xFFFFFFE0, which is -32 as int32, so a
  // counts as 32 samples before b; this holds while stamps lie less than 2^31 apart.
  return static_cast<std::int32_t>(a - b) < 0;
}

void* ClockAsPointer(std::uint32_t clock) {
  // The host takes the clock in its pointer argument as a plain integer.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(clock));
}

}  // namespace

// --- PWPin -------------------------------------------------------------------

void PWPin::Bind(PWModule_base* module, int index, int datatype, void* variable) {
  m_module = module;
  m_index = index;
  m_datatype = datatype;
  m_variable = variable;
  m_status = 0;
}

void PWPin::TransmitStatus(std::uint32_t sample_clock, int status) const {
  // A pin used before Bind is reported and sends nothing.
  if (!PwCheck(m_module != nullptr, kPwPinSource, "m_module != 0")) return;
  m_module->CallHost(kPwHostSetPinStatus, m_index, status, ClockAsPointer(sample_clock));
}

void PWPin::TransmitStatusAt(std::uint32_t sample_clock, int status) const {
  if (!PwCheck(m_module != nullptr, kPwPinSource, "m_module != 0")) return;
  if (!PwCheck(!Before(sample_clock, m_module->SampleClock()), kPwPinSource,
               "sampleclock >= m_module->SampleClock()"))
    sample_clock = m_module->SampleClock();
  m_module->CallHost(kPwHostSetPinStatusAt, m_index, status, ClockAsPointer(sample_clock));
}

bool PWPin::IsActive() const {
  // An unbound pin reads as inactive without asking the host.
  return m_module && m_module->CallHost(kPwHostIsPinActive, m_index) != 0;
}

float PWPin::GetValue() const {
  if (!m_module || !m_variable) return 0.0f;
  switch (m_datatype) {
    case kPwStream: {
      const float* buffer = nullptr;
      // m_variable holds the address of the module's pointer variable for this stream; the current
      // buffer address is read from it.
      std::memcpy(&buffer, m_variable, sizeof buffer);
      if (!buffer) return 0.0f;
      const auto start = static_cast<std::uint32_t>(m_module->CallHost(kPwHostGetBufferStart, m_index));
      // Example: buffer start 1000 and clock 1010 give position 10. A clock before the start wraps
      // to a negative int32 and reads 0, as does a position of one block size or more.
      const auto position = static_cast<std::int32_t>(m_module->SampleClock() - start);
      // The host's buffers hold one block; anything else is not ours to read.
      if (position < 0 || position >= m_module->GetBlockSize()) return 0.0f;
      return buffer[position];
    }
    case kPwEnum: {
      std::int16_t v;
      std::memcpy(&v, m_variable, sizeof v);
      return v;
    }
    case kPwBool:
      // Any nonzero byte reads as 1.
      return *static_cast<const unsigned char*>(m_variable) ? 1.0f : 0.0f;
    case kPwInt: {
      std::int32_t v;
      std::memcpy(&v, m_variable, sizeof v);
      return static_cast<float>(v);
    }
    default:
      return 0.0f;
  }
}

// --- PWModule_base -----------------------------------------------------------

PWModule_base::PWModule_base(PwHostCallback callback, std::int32_t magic)
    : m_callback(callback), m_record{} {
  m_record.magic = magic;
  // The dispatcher and process entries find this instance again through the module pointer stored
  // next to them.
  m_record.dispatcher = &PwRecordDispatcher;
  m_record.module = this;
  m_record.version = 1;
  m_record.process = &PwRecordProcess;
  m_event_chunks.reserve(8);
  // Taking and returning one event allocates the first chunk now, so the first AddEvent does not
  // have to.
  ReleaseEvent(TakeFreeEvent());  // fills the pool's first chunk
}

PWModule_base::~PWModule_base() {
  // Unlink the pending calls one by one: a long chain must not recurse.
  while (m_delayed_calls) m_delayed_calls = std::move(m_delayed_calls->m_next);
}

void PWModule_base::PinStatusChanged(PWPin*) {}

std::int32_t PWModule_base::CallHost(int opcode, int index, int value, void* ptr,
                                     float option) const {
  // With no callback every host query answers 0, so the sample clock and pin count read as 0.
  if (!m_callback) return 0;
  return m_callback(const_cast<HostRecord*>(&m_record), opcode, index, value, ptr, option);
}

std::int32_t PWModule_base::Dispatch(int opcode, int index, int value, void* ptr, float option) {
  switch (opcode) {
    case kPwOpen:
      Open();
      return 0;
    case kPwClose:
      Close();
      // Close answers 1 whatever the module does; the record dispatcher then deletes the module.
      return 1;
    case kPwSetSampleRate:
      SetSampleRate(option);
      return 0;
    case kPwSetBlockSize:
      SetBlockSize(value);
      return 0;
    case kPwQuery4:
      return GetQuery4Properties(index, ptr) ? 1 : 0;
    case kPwQuery5:
      return GetQuery5Properties(index, ptr) ? 1 : 0;
    case kPwGetPinProperties:
      if (!ptr) return 0;
      return GetPinProperties(index, static_cast<PwPinProperties*>(ptr)) ? 1 : 0;
    case kPwAddEvent:
      // The event is copied, so the host's event need not outlive this call; a null pointer is
      // ignored.
      if (ptr) AddEvent(*static_cast<const PwEvent*>(ptr));
      return 0;
    case kPwResume:
      Resume();
      return 0;
    case kPwGetModuleProperties:
      if (!ptr) return 0;
      // The module's answer is ignored: any non-null pointer gets 1.
      GetModuleProperties(static_cast<PwModuleProperties*>(ptr));
      return 1;
    case kPwEventQueueEmpty:
      return EventQueueEmpty() ? 1 : 0;
    default:
      return 0;
  }
}

void PWModule_base::Open() {
  m_sample_clock = static_cast<std::uint32_t>(CallHost(kPwHostGetSampleClock));

  int declared = 0;
  // Asks for indices 0, 1, 2, … until the first refusal or kMaxPins; properties is reset before
  // each query.
  for (PwPinProperties properties{}; declared < kMaxPins; ++declared, properties = {})
    if (!GetPinProperties(declared, &properties)) break;

  // The host may give an instance more copies of its last pin; with no
  // declared pin there is nothing to copy.
  int count = CallHost(kPwHostGetPinCount);
  // Example: with 4 declared pins, a host count of 6 gives 6, a count of 2 gives 4, and a count
  // above kMaxPins gives kMaxPins.
  count = declared == 0 ? 0 : std::clamp(count, declared, kMaxPins);

  m_pins = count ? std::make_unique<PWPin[]>(static_cast<std::size_t>(count)) : nullptr;
  m_pin_count = count;
  for (int i = 0; i < count; ++i) {
    PwPinProperties properties{};
    GetPinProperties(std::min(i, declared - 1), &properties);
    // Pins past the declared ones take the last declared pin's datatype and variable. Bind resets
    // every status to 0.
    m_pins[i].Bind(this, i, properties.datatype, properties.variable_address);
  }
}

void PWModule_base::Close() {}

void PWModule_base::SetSampleRate(float rate) { m_sample_rate = rate; }
void PWModule_base::SetBlockSize(int size) { m_block_size = size; }
float PWModule_base::GetSampleRate() const { return m_sample_rate; }
int PWModule_base::GetBlockSize() const { return m_block_size; }

bool PWModule_base::GetModuleProperties(PwModuleProperties*) { return false; }
bool PWModule_base::GetPinProperties(int, PwPinProperties*) { return false; }
bool PWModule_base::GetQuery5Properties(int, void*) { return false; }
bool PWModule_base::GetQuery4Properties(int, void*) { return false; }
void PWModule_base::OnDataEvent(std::uint32_t, int, std::int16_t) {}

PWPin* PWModule_base::GetPin(int index) {
  // Before Open there are no pins: the call is reported and answers null.
  if (!PwCheck(m_pins != nullptr, kPwModuleSource, "m_pins != 0")) return nullptr;
  if (index < 0 || index >= m_pin_count) return nullptr;
  return &m_pins[index];
}

PwEvent* PWModule_base::TakeFreeEvent() {
  if (!m_free_events) {
    // Example: with two chunks already held, the third has 64 << 2 = 256 events.
    const std::size_t size = static_cast<std::size_t>(kFirstEventChunk) << std::min<std::size_t>(m_event_chunks.size(), 10);
    auto chunk = std::make_unique<PwEvent[]>(size);
    // Links the new chunk into a free list that ends in null.
    for (std::size_t i = 0; i < size; ++i) chunk[i].next = i + 1 < size ? &chunk[i + 1] : nullptr;
    m_free_events = &chunk[0];
    // Chunks are freed only with the module; moving a unique_ptr within the vector leaves event
    // addresses unchanged.
    m_event_chunks.push_back(std::move(chunk));
  }
  PwEvent* e = m_free_events;
  m_free_events = e->next;
  return e;
}

void PWModule_base::ReleaseEvent(PwEvent* e) {
  // Freed events go to the front, so the most recently released one is reused first.
  e->next = m_free_events;
  m_free_events = e;
}

void PWModule_base::AddEvent(const PwEvent& event) {
  PwEvent* copy = TakeFreeEvent();
  *copy = event;
  // The host's next pointer means nothing here and must not link into the queue.
  copy->next = nullptr;
  // An event stamped in the past is handled at the current clock.
  if (!PwCheck(!Before(copy->time_stamp, m_sample_clock), kPwModuleSource,
               "p_event->time_stamp >= SampleClock()"))
    copy->time_stamp = m_sample_clock;

  PwEvent** link = &m_events;
  while (*link && !Before(copy->time_stamp, (*link)->time_stamp)) link = &(*link)->next;
  copy->next = *link;
  *link = copy;
}

void PWModule_base::AddDelayedCall(std::uint32_t time_stamp, std::unique_ptr<PwDelayedCall> call) {
  if (!call) return;
  PwEvent event{};
  event.time_stamp = time_stamp;
  event.event_type = kPwEventDelayedCall;
  // The record's own address travels in parm3, and RunDelayedCall matches it against the list it
  // owns.
  event.parm3 = reinterpret_cast<std::intptr_t>(call.get());
  // The module owns each queued call until the call runs or the module is destroyed.
  call->m_next = std::move(m_delayed_calls);
  m_delayed_calls = std::move(call);
  AddEvent(event);
}

void PWModule_base::RunDelayedCall(std::intptr_t record) {
  // Only records this module queued itself are run: a host event of this
  // type carries an address we cannot trust.
  for (std::unique_ptr<PwDelayedCall>* link = &m_delayed_calls; *link; link = &(*link)->m_next) {
    // Addresses are only compared; the host's value is never dereferenced.
    if (reinterpret_cast<std::intptr_t>(link->get()) != record) continue;
    // The call is unlinked before Invoke, so Invoke may queue new calls, and it is destroyed when
    // this function returns.
    std::unique_ptr<PwDelayedCall> call = std::move(*link);
    *link = std::move(call->m_next);
    call->Invoke();
    return;
  }
}

void PWModule_base::ProcessEvents(int offset, int sample_frames) {
  // Bad arguments process nothing and leave the clock where it was.
  if (!PwCheck(sample_frames > 0, kPwModuleSource, "sampleFrames > 0")) return;
  if (!PwCheck(offset >= 0, kPwModuleSource, "offset >= 0")) return;

  const std::uint32_t start = m_sample_clock;
  const std::uint32_t end = start + static_cast<std::uint32_t>(sample_frames);
  std::uint32_t clock = start;
  int remaining = sample_frames;

  while (m_events) {
    PwEvent* e = m_events;
    if (!PwCheck(!Before(e->time_stamp, clock), kPwModuleSource,
                 "next_event->time_stamp >= current_sample_clock"))
      e->time_stamp = clock;
    // Example: clock 1000 and 256 frames give end 1256. An event at 1100 gives a run of 100, an
    // event at 1000 gives a run of 0 and is handled before any sample, and an event at 1256 or
    // later gives the whole remainder.
    const int run = Before(e->time_stamp, end) ? static_cast<int>(e->time_stamp - clock) : remaining;
    if (run > 0) {
      (this->*m_process)(offset, run);
      clock += static_cast<std::uint32_t>(run);
      m_sample_clock = clock;
      if (run == remaining) return;  // the event belongs to a later block
      offset += run;
      remaining -= run;
    }
    // Unlinked before handling, so a handler that queues events sees a consistent list.
    m_events = e->next;
    HandleEvent(e);
    ReleaseEvent(e);
  }
  (this->*m_process)(offset, remaining);
  m_sample_clock = end;
}

void PWModule_base::StoreValue(PWPin& pin, std::int32_t value) {
  void* variable = pin.Variable();
  switch (pin.Datatype()) {
    case kPwEnum:
      if (variable) {
        // Only the low 16 bits are kept.
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(variable, &v, sizeof v);
      }
      break;
    case kPwHostValue:
      // Host-value pins hand the value back to the host instead of storing it.
      CallHost(kPwHostDeliverValue, pin.Index(), value);
      break;
    case kPwBool:
      if (variable) *static_cast<unsigned char*>(variable) = value != 0;
      break;
    case kPwInt:
      if (variable) std::memcpy(variable, &value, sizeof value);
      break;
    default:
      break;  // streams and the remaining codes store nothing
  }
}

void PWModule_base::HandleEvent(PwEvent* e) {
  // ProcessEvents always advances the clock to the stamp before handling, so this only reports.
  PwCheck(e->time_stamp == m_sample_clock, kPwModuleSource, "e->time_stamp == SampleClock()");
  switch (e->event_type) {
    case kPwEventPinUpdate: {
      // An index that names no pin is ignored.
      const bool plausible = e->parm3 >= 0 && e->parm3 < kMaxPins;
      PWPin* pin = GetPin(plausible ? static_cast<int>(e->parm3) : -1);
      if (!pin) return;
      pin->SetStatus(e->parm1);
      StoreValue(*pin, e->parm2);
      PinStatusChanged(pin);
      // A just-changed status is seen only during this one notification; after it the pin reads as
      // static.
      if (e->parm1 == kPwChanged) pin->SetStatus(kPwStatic);
      break;
    }
    case kPwEventData:
      // Only the low 16 bits of parm2 reach the module.
      OnDataEvent(e->time_stamp, e->parm1, static_cast<std::int16_t>(e->parm2 & 0xFFFF));
      break;
    case kPwEventDelayedCall:
      RunDelayedCall(e->parm3);
      break;
    default:
      break;
  }
}

void PWModule_base::Resume() {
  // Pulls every overdue event up to the new clock; since all of them end up equal to it, the list
  // stays sorted.
  m_sample_clock = static_cast<std::uint32_t>(CallHost(kPwHostGetSampleClock));
  for (PwEvent* e = m_events; e; e = e->next)
    if (Before(e->time_stamp, m_sample_clock)) e->time_stamp = m_sample_clock;
}

// Leaves output buffers untouched until a module installs a process.
void PWModule_base::NoProcess(int, int) {}

int PWModule_base::IdleStatus(int input_status, float watched_value) {
  // Example: a resting input with value 0 gives kPwChanged, with value 0.5 it keeps its status,
  // and a streaming input stays streaming.
  return input_status < kPwStreaming && watched_value == 0.0f ? kPwChanged : input_status;
}

void PWModule_base::FollowStatus(int status, PWPin* output, SubProcess process) {
  if (output) output->TransmitStatus(m_sample_clock, status);
  if (status >= kPwStreaming) {
    m_process = process;
  } else {
    m_counted_process = process;
    // One block's worth of samples, counted down from the moment the status changed.
    m_countdown = m_block_size;
    m_process = &PWModule_base::CountingProcess;
  }
}

void PWModule_base::CountingProcess(int offset, int count) {
  (this->*m_counted_process)(offset, count);
  m_countdown -= count;
  // Example: block size 1024 and runs of 256 reach 0 on the fourth call. If an event is queued
  // then, counting goes on below 0 and every later call retries.
  if (m_countdown <= 0 && m_events == nullptr) CallHost(kPwHostSleep);
}

}  // namespace kestrel::pw
