// The frame every host module derives from.
//
// The host drives a module through its HostRecord: dispatcher calls for
// properties, pins, rate, block size and queued events, and process calls
// for blocks of samples. The frame keeps the events sorted by time stamp and
// cuts each process call at them, so the module's sub-process only ever sees
// runs of samples in which no pin changes; a pin's new value takes effect
// exactly at its event's sample.
//
// Time stamps are compared by wrap-safe difference, so the 32-bit sample
// clock may run past 2^32 samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/pw_sdk/pw_types.h"

namespace kestrel::pw {

class PWModule_base;

class PWPin {
 public:
  void Bind(PWModule_base* module, int index, int datatype, void* variable);

  // Status of this output pin from the given sample clock on (host opcode 0).
  void TransmitStatus(std::uint32_t sample_clock, int status) const;
  // The same, announced for a later clock (host opcode 4); a clock before
  // the module's is moved to the module's clock.
  void TransmitStatusAt(std::uint32_t sample_clock, int status) const;
  bool IsActive() const;
  // The pin's value at the module's sample clock: a stream pin reads the
  // host's buffer there, a stored pin its stored value; 0 when unreadable.
  float GetValue() const;

  int Index() const { return m_index; }
  int Status() const { return m_status; }
  void SetStatus(int status) { m_status = status; }
  int Datatype() const { return m_datatype; }
  void* Variable() const { return m_variable; }

 private:
  std::int32_t m_reserved = 0;
  void* m_variable = nullptr;
  PWModule_base* m_module = nullptr;
  std::int32_t m_index = 0;
  std::int32_t m_status = 0;
  std::int32_t m_datatype = 0;
};

// A call queued with AddDelayedCall; run when the sample clock reaches it.
class PwDelayedCall {
 public:
  virtual ~PwDelayedCall() = default;
  virtual void Invoke() = 0;

 private:
  friend class PWModule_base;
  std::unique_ptr<PwDelayedCall> m_next;
};

class PWModule_base {
 public:
  using SubProcess = void (PWModule_base::*)(int offset, int count);

  static constexpr int kMaxPins = kPwMaxPins;

  // magic goes into the record's first word; the host does not read it.
  explicit PWModule_base(PwHostCallback callback, std::int32_t magic = 0);
  PWModule_base(const PWModule_base&) = delete;
  PWModule_base& operator=(const PWModule_base&) = delete;

  virtual void PinStatusChanged(PWPin* pin);
  virtual ~PWModule_base();
  virtual void ProcessEvents(int offset, int sample_frames);
  virtual std::int32_t Dispatch(int opcode, int index, int value, void* ptr, float option);
  virtual void Open();
  virtual void Close();
  virtual void SetSampleRate(float rate);
  virtual void SetBlockSize(int size);
  virtual float GetSampleRate() const;
  virtual int GetBlockSize() const;
  virtual void HandleEvent(PwEvent* e);
  virtual bool GetModuleProperties(PwModuleProperties* properties);
  virtual bool GetPinProperties(int index, PwPinProperties* properties);
  virtual bool GetQuery5Properties(int index, void* ptr);
  virtual bool GetQuery4Properties(int index, void* ptr);
  virtual void Resume();
  virtual void OnDataEvent(std::uint32_t time_stamp, int value, std::int16_t value16);

  HostRecord* Record() { return &m_record; }
  std::uint32_t SampleClock() const { return m_sample_clock; }
  void SetSampleClock(std::uint32_t clock) { m_sample_clock = clock; }
  // Null when the pins are not bound yet or index names no pin.
  PWPin* GetPin(int index);
  int PinCount() const { return m_pin_count; }
  void SetProcessFunction(SubProcess process) { m_process = process; }
  template <class Module>
  void SetProcessFunction(void (Module::*process)(int, int)) {
    m_process = static_cast<SubProcess>(process);
  }
  // Copies the event into the queue after every event stamped at or before it.
  void AddEvent(const PwEvent& event);
  void AddDelayedCall(std::uint32_t time_stamp, std::unique_ptr<PwDelayedCall> call);
  bool EventQueueEmpty() const { return m_events == nullptr; }

  std::int32_t CallHost(int opcode, int index = 0, int value = 0, void* ptr = nullptr,
                        float option = 0.0f) const;

 protected:
  // The idle pattern shared by modules whose output can rest: the status a
  // governing input implies for the output (a resting input whose watched
  // value is exactly 0 counts as just changed).
  static int IdleStatus(int input_status, float watched_value);
  // Sends status to output and installs process for a streaming status, or
  // a counted wrapper around it that asks the host to let the module sleep
  // once a block's worth of samples has passed with no event pending.
  void FollowStatus(int status, PWPin* output, SubProcess process);
  template <class Module>
  void FollowStatus(int status, PWPin* output, void (Module::*process)(int, int)) {
    FollowStatus(status, output, static_cast<SubProcess>(process));
  }

 private:
  void NoProcess(int offset, int count);
  void CountingProcess(int offset, int count);
  void StoreValue(PWPin& pin, std::int32_t value);
  PwEvent* TakeFreeEvent();
  void ReleaseEvent(PwEvent* e);
  void RunDelayedCall(std::intptr_t record);

  PwHostCallback m_callback;
  HostRecord m_record;
  float m_sample_rate = 44100.0f;
  std::int32_t m_block_size = 1024;
  std::unique_ptr<PWPin[]> m_pins;
  int m_pin_count = 0;
  std::uint32_t m_sample_clock = 0;
  SubProcess m_process = &PWModule_base::NoProcess;
  PwEvent* m_events = nullptr;

  // Queued events come from a pool so that queueing does not allocate in
  // the steady state; it grows by whole chunks when a host queues more.
  std::vector<std::unique_ptr<PwEvent[]>> m_event_chunks;
  PwEvent* m_free_events = nullptr;
  std::unique_ptr<PwDelayedCall> m_delayed_calls;

  SubProcess m_counted_process = &PWModule_base::NoProcess;
  int m_countdown = 0;
};

}  // namespace kestrel::pw
