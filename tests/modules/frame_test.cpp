// The module frame driven through its host record by the test host, with a
// probe module that logs what the frame asks of it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/pw_sdk/PWModule_base.h"
#include "modules/pw_sdk/pw_check.h"
#include "modules/pw_sdk/pw_entry.h"
#include "tools/pwm-host/module_host.h"

namespace kestrel::pw {
namespace {

using pwm_host::ModuleHost;
using pwm_host::StatusReport;

// Pins: one of each datatype the frame stores, the stream output last.
class Probe final : public PWModule_base {
 public:
  // The enumerator values are the pin indices the host uses; kPinCount, 6, bounds the valid
  // indices and sizes both tables in GetPinProperties.
  enum Pin { kIn, kEnum, kHostValue, kBool, kInt, kOut, kPinCount };

  // Registering Run here makes the frame call it for each slice of a process block; the
  // four-character code ends up in the first slot of the host record.
  explicit Probe(PwHostCallback callback) : PWModule_base(callback, PwFourCC("Prob")) {
    SetProcessFunction(&Probe::Run);
  }

  // Answers false for any index outside 0 to 5 and otherwise fills name, direction, datatype and
  // variable from two tables that must stay in the order of the Pin enum.
  bool GetPinProperties(int index, PwPinProperties* p) override {
    static const struct {
      const char* name;
      int direction;
      int datatype;
    } kPins[kPinCount] = {{"in", kPwInput, kPwStream},   {"enum", kPwInput, kPwEnum},
                          {"host", kPwInput, kPwHostValue}, {"bool", kPwInput, kPwBool},
                          {"int", kPwInput, kPwInt},     {"out", kPwOutput, kPwStream}};
    // The host-value pin has no variable; its updates reach the host's DeliveredValues instead of
    // a member, as PinUpdatesStoreTheirValueByDatatype checks.
    void* variables[kPinCount] = {&in, &enum_value, nullptr, &bool_value, &int_value, &out};
    if (index < 0 || index >= kPinCount) return false;
    p->variable_address = variables[index];
    p->direction = kPins[index].direction;
    p->datatype = kPins[index].datatype;
    p->name = kPins[index].name;
    p->default_value = "0";
    return true;
  }

  bool GetModuleProperties(PwModuleProperties* p) override {
    p->name = "probe";
    p->id = "probe";
    p->about = "";
    return true;
  }

  // Logs the pin, its status and the module clock at the moment of the hook, for example "pin 3
  // status 1 @2". The tests compare these strings exactly, so the format must not change.
  void PinStatusChanged(PWPin* pin) override {
    log.push_back("pin " + std::to_string(pin->Index()) + " status " + std::to_string(pin->Status()) +
                  " @" + std::to_string(SampleClock()));
  }

  // Data events log their own time stamp, and the 16-bit value shows how the frame narrows the
  // event's second parameter.
  void OnDataEvent(std::uint32_t time_stamp, int value, std::int16_t value16) override {
    log.push_back("data " + std::to_string(value) + " " + std::to_string(value16) + " @" +
                  std::to_string(time_stamp));
  }

  // Each run logs its offset, count and clock, so a block cut at samples 2 and 9 reads run 0+2 @0,
  // run 2+7 @2 and run 9+7 @9.
  void Run(int offset, int count) {
    log.push_back("run " + std::to_string(offset) + "+" + std::to_string(count) + " @" +
                  std::to_string(SampleClock()));
  }

  using PWModule_base::FollowStatus;

  // Filled by every hook; tests clear it after opening and queuing so that only what Process
  // triggers is compared.
  std::vector<std::string> log;
  float* in = nullptr;
  std::int16_t enum_value = 0;
  unsigned char bool_value = 0;
  std::int32_t int_value = 0;
  float* out = nullptr;
};

// Entry point handed to ModuleHost; CreateModule builds a Probe for the callback and returns its
// host record.
HostRecord* PW_CDECL ProbeEntry(PwHostCallback callback) { return CreateModule<Probe>(callback); }

// Collects the expression text of each failed check in order, so tests can require both which
// checks failed and how often.
std::vector<std::string> g_checks;
void RecordCheck(const char*, const char* text) { g_checks.emplace_back(text); }

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_checks.clear();
    // The previous handler is kept so that TearDown can restore it and later tests see the handler
    // they started with.
    previous_ = SetPwCheckHandler(RecordCheck);
  }
  void TearDown() override { SetPwCheckHandler(previous_); }

  // Opens at 44100 Hz with block frames per block; host_pins asks the host for pins beyond the six
  // declared ones.
  std::unique_ptr<ModuleHost> OpenProbe(int host_pins = 0, int block = 16) {
    auto host = std::make_unique<ModuleHost>(&ProbeEntry, host_pins);
    host->Open(44100.0f, block);
    return host;
  }
  // The module pointer in the host record is the Probe that CreateModule made, so the downcast is
  // exact.
  static Probe& ProbeOf(ModuleHost& host) { return *static_cast<Probe*>(host.Record()->module); }

  PwCheckHandler previous_ = nullptr;
};

TEST_F(FrameTest, RecordHoldsItsFieldsAndZerosElsewhere) {
  ModuleHost host(&ProbeEntry);
  // Reads the record as pointer-sized slots. Slot 0 holds the four-character code, slot 8 the
  // module and slot 10 the value 1, slots 1 and 11 are nonzero, and every other slot up to 26 is
  // zero.
  const auto* slots = reinterpret_cast<const std::intptr_t*>(host.Record());
  EXPECT_EQ(slots[0], PwFourCC("Prob"));
  EXPECT_NE(slots[1], 0);
  EXPECT_EQ(slots[8], reinterpret_cast<std::intptr_t>(&ProbeOf(host)));
  EXPECT_EQ(slots[10], 1);
  EXPECT_NE(slots[11], 0);
  for (int slot : {2, 3, 4, 5, 6, 7, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})
    EXPECT_EQ(slots[slot], 0) << "slot " << slot;
}

// One host answers all cases in order, so the checks after the loop read back the sample rate and
// block size set by the first two rows. Out-of-range pin indices, null result pointers and the
// unknown opcodes 11 and -5 answer 0, and an empty event queue answers 1.
TEST_F(FrameTest, DispatcherAnswers) {
  ModuleHost host(&ProbeEntry);
  PwPinProperties pin{};
  PwModuleProperties module{};
  const struct {
    int opcode;
    int index;
    int value;
    void* ptr;
    float option;
    int expected;
  } cases[] = {
      {kPwSetSampleRate, 0, 0, nullptr, 48000.0f, 0},
      {kPwSetBlockSize, 0, 256, nullptr, 0.0f, 0},
      {kPwQuery4, 0, 0, nullptr, 0.0f, 0},
      {kPwQuery5, 0, 0, nullptr, 0.0f, 0},
      {kPwGetPinProperties, 0, 0, &pin, 0.0f, 1},
      {kPwGetPinProperties, Probe::kOut, 0, &pin, 0.0f, 1},
      {kPwGetPinProperties, Probe::kPinCount, 0, &pin, 0.0f, 0},
      {kPwGetPinProperties, -1, 0, &pin, 0.0f, 0},
      {kPwGetPinProperties, 0, 0, nullptr, 0.0f, 0},
      {kPwGetModuleProperties, 0, 0, &module, 0.0f, 1},
      {kPwGetModuleProperties, 0, 0, nullptr, 0.0f, 0},
      {kPwAddEvent, 0, 0, nullptr, 0.0f, 0},
      {kPwEventQueueEmpty, 0, 0, nullptr, 0.0f, 1},
      {kPwResume, 0, 0, nullptr, 0.0f, 0},
      {11, 0, 0, nullptr, 0.0f, 0},
      {-5, 0, 0, nullptr, 0.0f, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host.Dispatch(c.opcode, c.index, c.value, c.ptr, c.option), c.expected) << "opcode " << c.opcode;
  EXPECT_EQ(ProbeOf(host).GetSampleRate(), 48000.0f);
  EXPECT_EQ(ProbeOf(host).GetBlockSize(), 256);

  // A single queued update at time 3 turns the queue-empty answer to 0.
  host.QueuePinUpdate(3, Probe::kIn, kPwChanged);
  EXPECT_EQ(host.Dispatch(kPwEventQueueEmpty), 0);
}

struct QueuedEvent {
  std::uint32_t time_stamp;
  int pin;
};

struct SplitCase {
  const char* name;
  std::vector<QueuedEvent> events;
  std::vector<int> blocks;  // frames of each process call, from clock 0
  std::vector<std::string> expected;
};

// Trace of the out-of-order case: events at 9 and 2 are sorted, so the block of 16 runs samples 0
// to 2, handles pin 3, runs 2 to 9, handles pin 1 and runs the last 7 samples. An event at 16 or
// 20 belongs to the second block, whose offsets restart at 0.
TEST_F(FrameTest, ProcessCallsAreCutAtEventTimeStamps) {
  const SplitCase cases[] = {
      {"no event: one run", {}, {16}, {"run 0+16 @0"}},
      {"events at the first sample come before any sample",
       {{0, 0}, {0, 3}},
       {16},
       {"pin 0 status 1 @0", "pin 3 status 1 @0", "run 0+16 @0"}},
      {"equal time stamps keep their arrival order",
       {{5, 4}, {5, 1}, {5, 3}},
       {16},
       {"run 0+5 @0", "pin 4 status 1 @5", "pin 1 status 1 @5", "pin 3 status 1 @5",
        "run 5+11 @5"}},
      {"events arriving out of order are sorted",
       {{9, 1}, {2, 3}},
       {16},
       {"run 0+2 @0", "pin 3 status 1 @2", "run 2+7 @2", "pin 1 status 1 @9", "run 9+7 @9"}},
      {"an event beyond the block waits for its own block",
       {{20, 1}},
       {16, 16},
       {"run 0+16 @0", "run 0+4 @16", "pin 1 status 1 @20", "run 4+12 @20"}},
      {"an event at the block's end belongs to the next block",
       {{16, 1}},
       {16, 16},
       {"run 0+16 @0", "pin 1 status 1 @16", "run 0+16 @16"}},
      {"an event at the last sample",
       {{15, 1}},
       {16},
       {"run 0+15 @0", "pin 1 status 1 @15", "run 15+1 @15"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = OpenProbe();
    Probe& probe = ProbeOf(*host);
    // Events are queued before the log is cleared, so the comparison holds only what Process
    // caused.
    for (const QueuedEvent& e : c.events) host->QueuePinUpdate(e.time_stamp, e.pin, kPwChanged);
    probe.log.clear();
    for (int frames : c.blocks) {
      host->Process(0, frames);
      // Process does not move the host clock; the test advances it by the frames just processed,
      // and after the last block the module clock must match it.
      host->SetClock(host->Clock() + static_cast<std::uint32_t>(frames));
    }
    EXPECT_EQ(probe.log, c.expected);
    EXPECT_EQ(probe.SampleClock(), host->Clock());
    EXPECT_TRUE(g_checks.empty());
  }
}

// After the first block the clock is 16. An update stamped 5 is handled at 16, ahead of the one
// stamped 16, and the frame reports the failed ordering check once. The bool update still stores
// its value.
TEST_F(FrameTest, EventStampedInThePastIsHandledAtTheCurrentClock) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  host->Process(0, 16);
  host->SetClock(16);
  host->QueuePinUpdate(5, Probe::kBool, kPwChanged, 1);
  host->QueuePinUpdate(16, Probe::kInt, kPwChanged, 7);
  probe.log.clear();
  host->Process(0, 16);
  EXPECT_EQ(probe.log, (std::vector<std::string>{"pin 3 status 1 @16", "pin 4 status 1 @16", "run 0+16 @16"}));
  EXPECT_EQ(g_checks, std::vector<std::string>{"p_event->time_stamp >= SampleClock()"});
  EXPECT_EQ(probe.bool_value, 1);
}

// Zero or negative frame counts and a negative offset each fail one check and run nothing. The
// clock stays 0, and the event queued at 0 is not consumed.
TEST_F(FrameTest, ProcessCallsWithoutSamplesAreRefused) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  host->QueuePinUpdate(0, Probe::kIn, kPwChanged);
  probe.log.clear();
  host->Process(0, 0);
  host->Process(0, -3);
  host->Process(-1, 8);
  EXPECT_TRUE(probe.log.empty());
  EXPECT_EQ(probe.SampleClock(), 0u);
  EXPECT_EQ(g_checks, (std::vector<std::string>{"sampleFrames > 0", "sampleFrames > 0", "offset >= 0"}));
  EXPECT_EQ(host->Dispatch(kPwEventQueueEmpty), 0);  // the event is still queued
}

// Resume at host clock 20 moves the update stamped 10 to 20 and keeps the one stamped 30, so the
// block of 16 starting at 20 is cut once, after 10 samples.
TEST_F(FrameTest, ResumeMovesOverdueEventsToTheHostClock) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  host->QueuePinUpdate(10, Probe::kEnum, kPwChanged);
  host->QueuePinUpdate(30, Probe::kInt, kPwChanged);
  host->SetClock(20);
  host->Dispatch(kPwResume);
  EXPECT_EQ(probe.SampleClock(), 20u);
  probe.log.clear();
  host->Process(0, 16);
  EXPECT_EQ(probe.log, (std::vector<std::string>{"pin 1 status 1 @20", "run 0+10 @20",
                                                 "pin 4 status 1 @30", "run 10+6 @30"}));
  EXPECT_TRUE(g_checks.empty());
}

// Each datatype gets one update at sample 0. The stream pin keeps its buffer pointer, the enum pin
// keeps the low 16 bits, the bool pin turns -8 into 1, the int pin stores -70000 whole, and the
// host-value pin's 99 goes to the host.
TEST_F(FrameTest, PinUpdatesStoreTheirValueByDatatype) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  float* const stream_buffer = probe.in;
  host->QueuePinUpdate(0, Probe::kIn, kPwStreaming, 12345);
  host->QueuePinUpdate(0, Probe::kEnum, kPwChanged, 0x12345);  // keeps the low 16 bits
  host->QueuePinUpdate(0, Probe::kHostValue, kPwChanged, 99);
  host->QueuePinUpdate(0, Probe::kBool, kPwChanged, -8);
  host->QueuePinUpdate(0, Probe::kInt, kPwChanged, -70000);
  host->Process(0, 4);
  EXPECT_EQ(probe.in, stream_buffer);
  EXPECT_EQ(probe.enum_value, 0x2345);
  EXPECT_EQ(probe.bool_value, 1);
  EXPECT_EQ(probe.int_value, -70000);
  EXPECT_EQ(host->DeliveredValues(), (std::vector<std::pair<int, int>>{{Probe::kHostValue, 99}}));
  // "Just changed" lasts for the hook only; streaming stays.
  EXPECT_EQ(probe.GetPin(Probe::kIn)->Status(), kPwStreaming);
  EXPECT_EQ(probe.GetPin(Probe::kInt)->Status(), kPwStatic);
}

// With 9 host pins, the frame binds pins 5 to 8 like the output pin, with the same datatype and
// the same variable. An update on pin 8 reaches the hook, while pins 9 and -1 produce no hook.
TEST_F(FrameTest, ExtraHostPinsAreBoundLikeTheLastDeclaredPin) {
  auto host = OpenProbe(9);
  Probe& probe = ProbeOf(*host);
  ASSERT_EQ(probe.PinCount(), 9);
  for (int i = Probe::kOut; i < 9; ++i) {
    PWPin* pin = probe.GetPin(i);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->Index(), i);
    EXPECT_EQ(pin->Datatype(), kPwStream);
    EXPECT_EQ(pin->Variable(), &probe.out);
  }
  probe.log.clear();
  host->QueuePinUpdate(2, 8, kPwStreaming);
  host->QueuePinUpdate(2, 9, kPwStreaming);    // no such pin
  host->QueuePinUpdate(2, -1, kPwStreaming);   // nor this
  host->Process(0, 4);
  EXPECT_EQ(probe.log, (std::vector<std::string>{"run 0+2 @0", "pin 8 status 2 @2", "run 2+2 @2"}));
}

// A host asking for 2 pins still gets all 6 declared ones.
TEST_F(FrameTest, HostClaimingFewerPinsStillGetsTheDeclaredOnes) {
  auto host = OpenProbe(2);
  EXPECT_EQ(ProbeOf(*host).PinCount(), Probe::kPinCount);
}

// Before Open there are no pins, so the queued update is dropped with the failed check on m_pins,
// yet the whole block still runs.
TEST_F(FrameTest, EventsBeforeOpenAreIgnored) {
  ModuleHost host(&ProbeEntry);
  Probe& probe = ProbeOf(host);
  host.QueuePinUpdate(0, 0, kPwChanged);
  host.Process(0, 8);
  EXPECT_EQ(probe.log, std::vector<std::string>{"run 0+8 @0"});
  EXPECT_EQ(g_checks, std::vector<std::string>{"m_pins != 0"});
}

// 1000 updates are queued in falling order at 4000, 3996 and down to 4, which cuts the block of
// 4096 into runs of 4. One opening run plus a hook and a run per event gives 2001 entries, and the
// last run covers 4096 - 4000 = 96 samples.
TEST_F(FrameTest, ManyQueuedEventsAreAllHandledInOrder) {
  auto host = OpenProbe(0, 4096);
  Probe& probe = ProbeOf(*host);
  for (std::uint32_t t = 1000; t > 0; --t) host->QueuePinUpdate(t * 4, Probe::kInt, kPwChanged);
  probe.log.clear();
  host->Process(0, 4096);
  ASSERT_EQ(probe.log.size(), 2001u);
  EXPECT_EQ(probe.log[1], "pin 4 status 1 @4");
  EXPECT_EQ(probe.log[1999], "pin 4 status 1 @4000");
  EXPECT_EQ(probe.log[2000], "run 4000+96 @4000");
}

// 0x1FFFF keeps its low 16 bits, 0xFFFF, which reads as -1 when signed; the type-9 event leaves no
// log entry.
TEST_F(FrameTest, DataEventsCarryTheLowSixteenBits) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  PwEvent e{};
  e.time_stamp = 3;
  e.event_type = kPwEventData;
  e.parm1 = 42;
  e.parm2 = 0x1FFFF;
  host->QueueEvent(e);
  e.event_type = 9;  // unknown types are dropped
  host->QueueEvent(e);
  probe.log.clear();
  host->Process(0, 8);
  EXPECT_EQ(probe.log, (std::vector<std::string>{"run 0+3 @0", "data 42 -1 @3", "run 3+5 @3"}));
}

// The delayed call registered for sample 6 runs between the runs it separates. The forged call at
// sample 2 still cuts the block there but invokes nothing.
TEST_F(FrameTest, DelayedCallsRunAtTheirSampleAndForeignOnesAreIgnored) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  struct Call : PwDelayedCall {
    explicit Call(Probe* p) : probe(p) {}
    void Invoke() override { probe->log.push_back("call @" + std::to_string(probe->SampleClock())); }
    Probe* probe;
  };
  probe.AddDelayedCall(6, std::make_unique<Call>(&probe));
  PwEvent forged{};
  forged.time_stamp = 2;
  forged.event_type = kPwEventDelayedCall;
  forged.parm3 = 0x1234;  // an address the module never handed out
  host->QueueEvent(forged);
  probe.log.clear();
  host->Process(0, 8);
  EXPECT_EQ(probe.log, (std::vector<std::string>{"run 0+2 @0", "run 2+4 @2", "call @6", "run 6+2 @6"}));
}

// Statuses are sent after a block of 16, so the module clock is 16. The plain transmission reports
// at 16, the one stamped 40 keeps 40, and the one stamped 3 is reported at 16 with one failed
// check.
TEST_F(FrameTest, StatusesReachTheHostAtTheModuleClock) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  host->Process(0, 16);
  PWPin* out = probe.GetPin(Probe::kOut);
  out->TransmitStatus(16, kPwStreaming);
  out->TransmitStatusAt(40, kPwChanged);
  out->TransmitStatusAt(3, kPwStatic);  // in the past: sent for the module's clock
  const std::vector<StatusReport>& reports = host->StatusReports();
  ASSERT_EQ(reports.size(), 3u);
  const StatusReport expected[] = {{kPwHostSetPinStatus, Probe::kOut, kPwStreaming, 16},
                                   {kPwHostSetPinStatusAt, Probe::kOut, kPwChanged, 40},
                                   {kPwHostSetPinStatusAt, Probe::kOut, kPwStatic, 16}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i].opcode, expected[i].opcode);
    EXPECT_EQ(reports[i].pin, expected[i].pin);
    EXPECT_EQ(reports[i].status, expected[i].status);
    EXPECT_EQ(reports[i].clock, expected[i].clock);
  }
  EXPECT_EQ(g_checks, std::vector<std::string>{"sampleclock >= m_module->SampleClock()"});
  EXPECT_TRUE(out->IsActive());
}

// The input buffer holds i + 0.5 at index i. After processing up to sample 5, the stream pin reads
// index 5, which is 5.5, and a pin never updated reads 0. After the second call the clock is 16
// and the int pin reads its update, 9.
TEST_F(FrameTest, StreamValueIsReadAtTheModuleClockWithinTheBuffer) {
  auto host = OpenProbe();
  Probe& probe = ProbeOf(*host);
  for (int i = 0; i < 16; ++i) host->Buffer(Probe::kIn)[static_cast<std::size_t>(i)] = static_cast<float>(i) + 0.5f;
  host->QueuePinUpdate(5, Probe::kInt, kPwChanged, 9);
  host->Process(0, 5);
  PWPin* in = probe.GetPin(Probe::kIn);
  EXPECT_EQ(in->GetValue(), 5.5f);
  EXPECT_EQ(probe.GetPin(Probe::kEnum)->GetValue(), 0.0f);
  host->Process(5, 11);
  EXPECT_EQ(probe.GetPin(Probe::kInt)->GetValue(), 9.0f);
  // At clock 16 with the buffer still starting at 0 the index is past the block.
  EXPECT_EQ(in->GetValue(), 0.0f);
}
}  // namespace
}  // namespace kestrel::pw

