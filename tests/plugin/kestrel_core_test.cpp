// The playable plug-in end to end: a design goes in as a stream, audio and
// MIDI go through the host entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <new>

#include "engine/voices.h"
#include "tests/plugin/core_support.h"
#include "tests/plugin/plugin_test_support.h"

namespace kestrel {
namespace {

using test::MakeCore;
using test::TDesignSketch;

// An effect: the stereo input straight to the stereo output, a fader added
// to the right channel, presets for the fader.
std::vector<uint8_t> DirectEffect() {
  // DirectEffect's wiring sends input 0 straight to output 0 and input 1 plus the fader to output
  // 1. The tests below read the left output as a pure delay of the left input, and the right
  // output as the right input plus the fader's value.
  TDesignSketch d;
  auto* in = d.Add(2);
  auto* out = d.Add(1);
  // The range is 0 to 10 with a default of 5, and the normalized parameter is the value over the
  // range. A preset value of 2 reads back as 0.2, and a program without a preset reads back as the
  // default, 0.5.
  auto* f = d.Fader("Level", 0.0f, 10.0f, 5.0f, 0);
  auto* sum = d.Add(127);  // add
  TDesignSketch::Connect(in, 0, out, 0);
  TDesignSketch::Connect(in, 1, sum, 0);
  TDesignSketch::Connect(f, 0, sum, 1);
  TDesignSketch::Connect(sum, 0, out, 1);
  // The surrounding spaces are there on purpose: the test below expects the effect name "Direct",
  // so the caption must come out trimmed.
  d.List.DesignInfo.Caption = "  Direct  ";
  d.List.DesignInfo.Author = "Kestrel Tests";
  d.List.DesignInfo.VSTId = "KtDe";
  // The version text is read as a number: "12" becomes VendorVersion 12.
  d.List.DesignInfo.VersionText = "12";
  d.List.Presets[0] = {"Two", {{f->Id, 2.0f}}};
  // The entry for Id 999 names no module in the design, yet the program still loads with the fader
  // at 8, read back as 0.8.
  d.List.Presets[1] = {"Eight", {{f->Id, 8.0f}, {999, 1.0f}}};
  // A preset slot with no values: ProgramsCarryPresetValues expects its parameter to read 0.0, not
  // the fader's default.
  d.List.Presets[2] = {"Missing", {}};
  return d.Stream();
}

// Runs Frames frames of a two-channel signal through the core in host
// blocks of Block, replacing the output.
std::vector<std::vector<float>> Process(TKestrelVSTCore& Core, const std::vector<std::vector<float>>& In, int Block) {
  // The frame count comes from In[0], so In must hold at least one channel, and every channel must
  // be at least that long.
  const size_t frames = In[0].size();
  // The output channel count follows the core's numOutputs, not the number of input channels
  // passed in.
  std::vector<std::vector<float>> out(static_cast<size_t>(Core.Effect.numOutputs), std::vector<float>(frames));
  for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(Block)) {
    // The last slice is whatever is left over: 2000 frames in blocks of 512 are processed as 512,
    // 512, 512 and 464.
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(Block), frames - pos));
    std::vector<float*> ip, op;
    // The entry point takes non-const channel pointers, so the const input is cast. Each pointer
    // is offset to the current slice.
    for (auto& c : In) ip.push_back(const_cast<float*>(c.data()) + pos);
    for (auto& c : out) op.push_back(c.data() + pos);
    Core.Effect.processReplacing(&Core.Effect, ip.data(), op.data(), n);
  }
  return out;
}

TEST(KestrelCore, DesignGivesNamesIdChannelsAndParameters) {
  auto core = MakeCore(DirectEffect());
  EXPECT_EQ(core->LoadError, "");
  EXPECT_EQ(core->EffectName, "Direct");
  EXPECT_EQ(core->VendorName, "Kestrel Tests");
  EXPECT_EQ(core->VendorVersion, 12);
  EXPECT_EQ(core->Effect.uniqueID, vst2::FourCC('K', 't', 'D', 'e'));
  EXPECT_EQ(core->Effect.numInputs, 2);
  EXPECT_EQ(core->Effect.numOutputs, 2);
  EXPECT_FALSE(core->Effect.flags & vst2::effFlagsIsSynth);
  EXPECT_TRUE(core->Effect.flags & vst2::effFlagsProgramChunks);
  ASSERT_EQ(core->Effect.numParams, 1);
  EXPECT_EQ(core->Effect.numPrograms, 128);
  // Program 0 holds preset "Two", so the fader sits at 2 of 0..10, which reads as 0.2.
  EXPECT_FLOAT_EQ(core->getParameter(0), 0.2f) << "program 0 holds the first preset";
  // The design's preset slots moved into the programs.
  EXPECT_TRUE(core->Master->TopList->Presets[0].Name.empty());
}

TEST(KestrelCore, EffectDelaysByExactlyOneEngineBlock) {
  for (int rate : {44100, 48000}) {
    for (int block : {512, 100, 1}) {
      auto core = MakeCore(DirectEffect(), rate);
      std::vector<std::vector<float>> in(2, std::vector<float>(2000));
      in[0][0] = 1.0f;
      in[0][700] = -0.5f;
      const auto out = Process(*core, in, block);
      // One engine block is rate / 1000 frames: 44 at 44100 Hz and 48 at 48000 Hz. The output must
      // be the input shifted by exactly that much for every host block size, down to a single
      // frame.
      const int latency = rate / 1000;
      ASSERT_EQ(core->Effect.initialDelay, latency) << "hosts that compensate plug-in delay line the output up";
      for (int i = 0; i < 2000; ++i) {
        // Only the two impulses may come through, each at its input frame plus the latency. Every
        // other frame must be exactly 0.
        const float want = i == latency ? 1.0f : (i == 700 + latency ? -0.5f : 0.0f);
        ASSERT_EQ(out[0][static_cast<size_t>(i)], want) << rate << " Hz, block " << block << ", frame " << i;
      }
    }
  }
}

// A low-pass filter effect on both channels.
std::vector<uint8_t> FilterEffect() {
  TDesignSketch d;
  auto* in = d.Add(2);
  auto* out = d.Add(1);
  for (int side : {0, 1}) {
    auto* f = d.Add(109);
    TDesignSketch::Connect(in, side, f, 0);
    TDesignSketch::Connect(f, 0, out, side);
  }
  return d.Stream();
}

// One host block of NaN or infinity, then a sine: whatever the host does in
// between, the effect plays finite samples again once the bad samples have
// passed its one engine block of latency and one engine block more.
TEST(KestrelCore, FilterEffectPlaysAgainAfterNonFiniteInput) {
  enum class TBetween { Nothing, SuspendResume, ProgramChange };
  for (float bad : {std::nanf(""), INFINITY, -INFINITY})
    for (TBetween between : {TBetween::Nothing, TBetween::SuspendResume, TBetween::ProgramChange}) {
      // The trace message says which bad value and which in-between step a failure belongs to.
      SCOPED_TRACE(testing::Message() << bad << " then case " << int(between));
      auto core = MakeCore(FilterEffect());
      // A single 512-frame host block with every sample on both channels set to the bad value.
      Process(*core, std::vector<std::vector<float>>(2, std::vector<float>(512, bad)), 512);
      if (between == TBetween::SuspendResume) {
        core->dispatcher(vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
        core->dispatcher(vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
      } else if (between == TBetween::ProgramChange) {
        core->dispatcher(vst2::effSetProgram, 0, 1, nullptr, 0.0f);
      }
      std::vector<std::vector<float>> sine(2, std::vector<float>(4096));
      for (size_t i = 0; i < 4096; ++i) sine[0][i] = sine[1][i] = 0.5f * std::sin(0.03f * float(i));
      const auto out = Process(*core, sine, 512);
      // Frames before two engine blocks (88 at the default 44100 Hz) may still carry the bad
      // samples. Only frames from there on are checked.
      const size_t settled = 2 * size_t(core->Timing->BlockSize);
      for (const auto& c : out)
        for (size_t i = settled; i < c.size(); ++i) ASSERT_TRUE(std::isfinite(c[i])) << "frame " << i;
    }
}

TEST(KestrelCore, NewSampleRateResetsTheRingsAndTheLatency) {
  auto core = MakeCore(DirectEffect(), 44100);
  std::vector<std::vector<float>> in(2, std::vector<float>(1000));
  Process(*core, in, 256);
  core->dispatcher(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
  // At 48000 Hz an engine block is 48 frames.
  EXPECT_EQ(core->Timing->BlockSize, 48);
  in[0][0] = 1.0f;
  const auto out = Process(*core, in, 256);
  // The impulse must come out at frame 48, the new latency. If the old 44-frame latency or old
  // ring contents survived the rate change, frame 44 or earlier frames would differ.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[0][size_t(i)], i == 48 ? 1.0f : 0.0f) << i;
}

// The host reads the initial delay again only when told: a sample-rate
// change that moves the latency says so, one that does not stays quiet.
TEST(KestrelCore, SampleRateChangeTellsTheHostTheNewDelay) {
  test::TFakeHost host;
  auto core = std::make_unique<TKestrelVSTCore>();
  // The core is built with the fake host's static callback. After Attach, the calls it makes are
  // recorded in host.Calls.
  core->SetupFromStream(&test::TFakeHost::Callback, DirectEffect());
  host.Attach(&core->Effect);
  // This counts every IO-changed notice the host has received so far, so the expected numbers in
  // steps are running totals.
  const auto ioChanges = [&] {
    return std::count_if(host.Calls.begin(), host.Calls.end(),
                         [](const test::THostCall& C) { return C.Opcode == vst2::audioMasterIOChanged; });
  };
  const struct {
    float Rate;
    int32_t Delay;
    long Told;
  } steps[] = {{44100.0f, 44, 0}, {48000.0f, 48, 1}, {48000.0f, 48, 1}, {48900.0f, 48, 1}, {96000.0f, 96, 2}};
  for (const auto& s : steps) {
    core->dispatcher(vst2::effSetSampleRate, 0, 0, nullptr, s.Rate);
    EXPECT_EQ(core->Effect.initialDelay, s.Delay) << s.Rate;
    EXPECT_EQ(ioChanges(), s.Told) << s.Rate;
  }
}

TEST(KestrelCore, BoundControllerMovesItsParameter) {
  TDesignSketch d;
  auto* in = d.Add(2);
  auto* out = d.Add(1);
  auto* f = d.Fader("Volume", 0.0f, 1.0f, 0.0f, 0);
  // The status byte and number bind the fader to controller 7 on the first channel. The event sent
  // below must match both to move it.
  f->MidiType = 0xB0;
  f->MidiNumber = 7;
  auto* mul = d.Add(27);
  TDesignSketch::Connect(in, 0, mul, 0);
  TDesignSketch::Connect(f, 0, mul, 1);
  TDesignSketch::Connect(mul, 0, out, 0);
  auto core = MakeCore(d.Stream());
  std::vector<std::vector<float>> sig(2, std::vector<float>(400, 0.5f));
  // This runs the signal once with the fader at its default of 0, before any controller arrives.
  Process(*core, sig, 200);
  vst2::VstMidiEvent e{};
  e.type = vst2::kVstMidiType;
  e.byteSize = sizeof e;
  e.midiData[0] = char(0xB0);
  e.midiData[1] = 7;
  // A controller value of 127 is the top of its range and maps to the fader's top, 1.0.
  e.midiData[2] = 127;
  vst2::VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<vst2::VstEvent*>(&e);
  core->dispatcher(vst2::effProcessEvents, 0, 0, &list, 0.0f);
  EXPECT_FLOAT_EQ(core->getParameter(0), 1.0f);
  const auto after = Process(*core, sig, 200);
  // Frame 399 lies past the 44-frame latency, so it shows the 0.5 input multiplied by the fader at
  // 1.0.
  EXPECT_FLOAT_EQ(after[0][399], 0.5f) << "the engine follows the controller";
}

TEST(KestrelCore, HostBlocksBeyondTheRingsAreProcessedInSlices) {
  auto core = MakeCore(DirectEffect());
  std::vector<std::vector<float>> in(2, std::vector<float>(30000));
  // The ramp repeats every 1000 frames, so a slice copied to the wrong place shows up as a
  // mismatch.
  for (size_t i = 0; i < in[0].size(); ++i) in[0][i] = float(i % 1000) / 1000.0f;
  // The whole 30000 frames go in as one host call, which is far more than one engine block.
  const auto out = Process(*core, in, 30000);
  for (size_t i = 44; i < 30000; ++i) ASSERT_EQ(out[0][i], in[0][i - 44]) << i;
}

// Hosts may hand the same buffers for input and output, also crossed
// (input left is output right): the effect plays as with separate ones.
TEST(KestrelCore, EffectPlaysTheSameInPlace) {
  std::vector<std::vector<float>> in(2, std::vector<float>(3000));
  for (size_t i = 0; i < in[0].size(); ++i) {
    in[0][i] = std::sin(0.05f * static_cast<float>(i));
    in[1][i] = std::cos(0.03f * static_cast<float>(i));
  }
  // The reference output, made with separate input and output buffers.
  const auto want = Process(*MakeCore(FilterEffect()), in, 100);
  for (bool crossed : {false, true}) {
    auto core = MakeCore(FilterEffect());
    auto buffers = in;
    for (size_t pos = 0; pos < in[0].size(); pos += 100) {
      float* ins[] = {buffers[0].data() + pos, buffers[1].data() + pos};
      // When crossed, output 0 is written into the right input's buffer and output 1 into the
      // left's. Otherwise each output overwrites its own input.
      float* outs[] = {buffers[crossed ? 1 : 0].data() + pos, buffers[crossed ? 0 : 1].data() + pos};
      core->Effect.processReplacing(&core->Effect, ins, outs, 100);
    }
    // The output written over the input buffers must equal the reference sample for sample.
    EXPECT_EQ(buffers[crossed ? 1 : 0], want[0]) << (crossed ? "crossed" : "in place");
    EXPECT_EQ(buffers[crossed ? 0 : 1], want[1]) << (crossed ? "crossed" : "in place");
  }
}

TEST(KestrelCore, ProcessAddsAndProcessReplacingOverwrites) {
  auto core = MakeCore(DirectEffect());
  // The outputs start at 1.0, so process's adding can be told apart from processReplacing's
  // overwriting.
  std::vector<float> inL(256, 0.25f), inR(256, 0.0f), outL(256, 1.0f), outR(256, 1.0f);
  float* ins[] = {inL.data(), inR.data()};
  float* outs[] = {outL.data(), outR.data()};
  core->Effect.process(&core->Effect, ins, outs, 256);
  EXPECT_EQ(outL[0], 1.0f) << "latency: nothing added yet";
  // Frame 200 is past the 44-frame latency: the existing 1.0 plus the delayed left input of 0.25.
  EXPECT_EQ(outL[200], 1.25f);
  EXPECT_EQ(outR[200], 1.0f + 2.0f) << "the fader's value (program 0) on the right";
  core->Effect.processReplacing(&core->Effect, ins, outs, 256);
  // Frame 10 of the second call carries the left input from late in the first call, which was also
  // 0.25. This time it replaces the output instead of adding to it.
  EXPECT_EQ(outL[10], 0.25f);
  EXPECT_EQ(outR[10], 2.0f);
}

TEST(KestrelCore, ProgramsCarryPresetValues) {
  auto core = MakeCore(DirectEffect());
  char name[64] = {};
  const struct {
    int Program;
    const char* Name;
    float Param;
  } cases[] = {{0, "Two", 0.2f}, {1, "Eight", 0.8f}, {2, "Missing", 0.0f}, {3, "Undefined", 0.5f}};
  for (const auto& c : cases) {
    core->dispatcher(vst2::effSetProgram, 0, c.Program, nullptr, 0.0f);
    core->dispatcher(vst2::effGetProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, c.Name);
    EXPECT_FLOAT_EQ(core->getParameter(0), c.Param) << c.Name;
  }
  // The engine follows with the next block.
  core->dispatcher(vst2::effSetProgram, 0, 1, nullptr, 0.0f);
  std::vector<std::vector<float>> in(2, std::vector<float>(200));
  const auto out = Process(*core, in, 200);
  // Program 1 sets the fader to 8. The right input is silent, so past the latency the right output
  // is exactly 8.
  EXPECT_FLOAT_EQ(out[1][150], 8.0f);
}

TEST(KestrelCore, BankChunkRestoresEveryProgram) {
  auto core = MakeCore(DirectEffect());
  core->dispatcher(vst2::effSetProgram, 0, 5, nullptr, 0.0f);
  core->setParameter(0, 0.3f);
  core->dispatcher(vst2::effSetProgramName, 0, 0, const_cast<char*>("Mine"), 0.0f);
  void* data = nullptr;
  // Index 0 asks for the whole bank rather than the current program, and the returned size is its
  // byte count.
  const auto size = core->dispatcher(vst2::effGetChunk, 0, 0, &data, 0.0f);
  ASSERT_GT(size, 0);
  // The bytes are copied out before a second core is made, so the bank no longer depends on the
  // first core's buffer.
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

  auto other = MakeCore(DirectEffect());
  ASSERT_TRUE(other->dispatcher(vst2::effSetChunk, 0, static_cast<intptr_t>(bank.size()),
                                const_cast<uint8_t*>(bank.data()), 0.0f) != 0);
  // A host that restores only the bank gets the sound that was playing.
  EXPECT_EQ(other->getProgram(), 5);
  std::vector<std::vector<float>> in(2, std::vector<float>(200));
  // The restored program 5 has the fader at 0.3 of its 0..10 range, so the right output at frame
  // 150 is 3.
  EXPECT_FLOAT_EQ(Process(*other, in, 200)[1][150], 3.0f) << "the fader at 0.3 of 0..10";
  // This walks all 128 programs on both cores. Every name and parameter must match, including the
  // renamed program 5.
  for (int p = 0; p < 128; ++p) {
    core->dispatcher(vst2::effSetProgram, 0, p, nullptr, 0.0f);
    other->dispatcher(vst2::effSetProgram, 0, p, nullptr, 0.0f);
    char a[64] = {}, b[64] = {};
    core->dispatcher(vst2::effGetProgramName, 0, 0, a, 0.0f);
    other->dispatcher(vst2::effGetProgramName, 0, 0, b, 0.0f);
    ASSERT_STREQ(a, b) << p;
    ASSERT_EQ(core->getParameter(0), other->getParameter(0)) << p;
  }
}

TEST(KestrelCore, BrokenDesignsGiveTheEmptyPlugin) {
  const struct {
    const char* What;
    std::vector<uint8_t> Stream;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", std::vector<uint8_t>(2000, 'x')},
      {"truncated", [] {
         auto s = DirectEffect();
         s.resize(s.size() / 2);
         return s;
       }()},
  };
  for (const auto& c : cases) {
    auto core = MakeCore(c.Stream);
    EXPECT_EQ(core->Effect.numPrograms, 128) << c.What;
    char name[64] = {};
    core->dispatcher(vst2::effGetEffectName, 0, 0, name, 0.0f);
    // The default effect name is checked only for the short streams. The 2000-byte stream is not
    // held to it.
    if (c.Stream.size() < 1000) {
      EXPECT_STREQ(name, "Vireo SP FX") << c.What;
    }
    std::vector<std::vector<float>> in(2, std::vector<float>(300, 0.5f));
    // This plays a block only when the design that was read has outputs.
    if (core->Effect.numOutputs > 0) Process(*core, in, 300);  // plays what was read
  }
}

// An instrument: note pitch into a saw, the gate into an ADSR, the voices
// summed to both outputs; optionally a voice reduction watching the ADSR.
std::vector<uint8_t> SawInstrument(bool WatchEnvelope = false) {
  TDesignSketch d;
  auto* pitch = d.Add(58);
  auto* gate = d.Add(54);
  auto* saw = d.Add(126);
  auto* env = d.Add(65);
  auto* vca = d.Add(27);
  auto* voices = d.Add(61);
  auto* out = d.Add(1);
  // The constant's value is set through its first stored field, which holds a float, to 1.0. That
  // value then feeds env's input 3.
  auto* sustain = d.Add(28);  // constant
  TStoredFields fields;
  sustain->DeclareStoredFields(fields);
  *static_cast<float*>(fields.Fields()[0].Ptr) = 1.0f;
  TDesignSketch::Connect(sustain, 0, env, 3);
  TDesignSketch::Connect(pitch, 0, saw, 0);
  TDesignSketch::Connect(gate, 0, env, 0);
  TDesignSketch::Connect(saw, 0, vca, 0);
  TDesignSketch::Connect(env, 0, vca, 1);
  TDesignSketch::Connect(vca, 0, voices, 0);
  TDesignSketch::Connect(voices, 0, out, 0);
  TDesignSketch::Connect(voices, 0, out, 1);
  // With WatchEnvelope set, the extra module reads env's output.
  // DamagedInstrumentStreamsLoadAndPlayWhatWasRead uses this variant.
  if (WatchEnvelope) TDesignSketch::Connect(env, 0, d.Add(105), 0);  // voice reduction
  d.List.VoiceMessage(2001, 0, 4, nullptr);
  // Four voices: ChordBeforeTheFirstBlockSoundsEveryNote sends exactly four notes and expects none
  // to be stolen.
  d.List.VoiceCount = 4;
  return d.Stream();
}

void SendMidi(TKestrelVSTCore& Core, uint8_t Status, uint8_t Data1, uint8_t Data2, int32_t Delta = 0) {
  vst2::VstMidiEvent e{};
  e.type = vst2::kVstMidiType;
  e.byteSize = sizeof e;
  // Delta is the event's offset in frames into the next processed block.
  e.deltaFrames = Delta;
  e.midiData[0] = static_cast<char>(Status);
  e.midiData[1] = static_cast<char>(Data1);
  e.midiData[2] = static_cast<char>(Data2);
  vst2::VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<vst2::VstEvent*>(&e);
  // The event and its list live on this stack frame and are handed over in this single dispatcher
  // call.
  Core.dispatcher(vst2::effProcessEvents, 0, 0, &list, 0.0f);
}

// Returns the largest absolute sample in [From, min(To, size)). An empty range gives 0.
double Peak(const std::vector<float>& Samples, size_t From = 0, size_t To = SIZE_MAX) {
  double p = 0;
  for (size_t i = From; i < std::min(To, Samples.size()); ++i) p = std::max(p, double(std::fabs(Samples[i])));
  return p;
}

TEST(KestrelCore, InstrumentSoundsInTheSameCallAsItsNote) {
  auto core = MakeCore(SawInstrument());
  EXPECT_TRUE(core->Effect.flags & vst2::effFlagsIsSynth);
  ASSERT_EQ(core->Effect.numOutputs, 2);
  // An instrument reports no initial delay at any sample rate, unlike an effect, whose delay is
  // one engine block.
  EXPECT_EQ(core->Effect.initialDelay, 0);
  core->setSampleRate(48000.0f);
  EXPECT_EQ(core->Effect.initialDelay, 0);
  core->setSampleRate(44100.0f);
  std::vector<float> l(512), r(512);
  float* outs[] = {l.data(), r.data()};
  SendMidi(*core, 0x90, 69, 100);
  // The inputs are nullptr because the instrument's audio comes only from its notes.
  core->Effect.processReplacing(&core->Effect, nullptr, outs, 512);
  EXPECT_GT(Peak(l), 0.001) << "no initial silence for an instrument";
  // Both outputs are wired to the same voice sum, so they must be identical.
  EXPECT_EQ(l, r);
  // 512 frames of 44-sample engine blocks: 13 blocks, one block ahead.
  EXPECT_GE(core->EnginePos, 44);
  EXPECT_LE(core->EnginePos, 88);
}

TEST(KestrelCore, ChordBeforeTheFirstBlockSoundsEveryNote) {
  auto core = MakeCore(SawInstrument());
  // All four note-ons arrive before any audio block has been processed.
  for (int note : {60, 64, 67, 71}) SendMidi(*core, 0x90, note, 100);
  std::vector<float> l(512), r(512);
  float* outs[] = {l.data(), r.data()};
  core->Effect.processReplacing(&core->Effect, nullptr, outs, 512);
  TSPVoices& pool = *core->Master->TopList->VoicePoolInUse;
  std::vector<int> held;
  // This collects the notes of the held voices in pool order. The expected list also fixes that
  // order as ascending.
  for (int v = 0; v < pool.MaxVoices; ++v)
    if (pool[v].State == kVoiceHeld) held.push_back(pool[v].Note);
  EXPECT_EQ(held, (std::vector<int>{60, 64, 67, 71})) << "one voice per note, none stolen";
}

// Compiles happen where the design or the timing changes, on the caller's
// thread; the audio thread's first block finds the design ready.
TEST(KestrelCore, ProcessCallsDoNotRecompile) {
  auto core = MakeCore(SawInstrument());
  std::vector<float> l(512), r(512);
  float* outs[] = {l.data(), r.data()};
  // The count after loading is the baseline, so it includes whatever compiling loading itself did.
  const int32_t loaded = core->Master->CompileCount;
  core->Effect.processReplacing(&core->Effect, nullptr, outs, 512);
  EXPECT_EQ(core->Master->CompileCount, loaded) << "first block";
  core->dispatcher(vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
  core->dispatcher(vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f);
  core->dispatcher(vst2::effSetBlockSize, 0, 256, nullptr, 0.0f);
  core->dispatcher(vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
  // The rate and block size change between suspend and resume, yet they add only one compile in
  // total.
  EXPECT_EQ(core->Master->CompileCount, loaded + 1) << "the new rate compiles once, when it is set";
  core->Effect.processReplacing(&core->Effect, nullptr, outs, 256);
  EXPECT_EQ(core->Master->CompileCount, loaded + 1) << "first block after the change";
}

// A program that moves two switches: the outputs follow both, and the
// design is compiled once for the program, not once per switch.
TEST(KestrelCore, ProgramMovingSeveralSwitchesCompilesOnce) {
  TDesignSketch d;
  auto* in = d.Add(2);
  auto* out = d.Add(1);
  // The cast relies on Add(29) creating a TSPSwitch; ParamIndex is set through it below.
  auto* left = static_cast<TSPSwitch*>(d.Add(29));
  auto* right = static_cast<TSPSwitch*>(d.Add(29));
  auto* k = d.Add(28);  // constant 1
  for (auto* sw : {left, right}) {
    TDesignSketch::Connect(in, sw == left ? 0 : 1, sw, 0);
    TDesignSketch::Connect(k, 0, sw, 1);
  }
  TDesignSketch::Connect(left, 0, out, 0);
  TDesignSketch::Connect(right, 0, out, 1);
  // Giving each switch its own ParamIndex exposes two host parameters, as the assertion on
  // numParams checks.
  left->ParamIndex = 0;
  right->ParamIndex = 1;
  d.List.Presets[0] = {"Through", {{left->Id, 0.0f}, {right->Id, 0.0f}}};
  d.List.Presets[1] = {"Constant", {{left->Id, 1.0f}, {right->Id, 1.0f}}};
  auto core = MakeCore(d.Stream());
  ASSERT_EQ(core->Effect.numParams, 2);
  std::vector<std::vector<float>> silence(2, std::vector<float>(256));
  // This processes one block first so that the count taken next excludes start-up work.
  Process(*core, silence, 256);
  const int32_t before = core->Master->CompileCount;
  core->dispatcher(vst2::effSetProgram, 0, 1, nullptr, 0.0f);
  const auto out1 = Process(*core, silence, 256);
  EXPECT_EQ(core->Master->CompileCount, before + 1);
  // The input is silent, so a 1.0 on each output can only come from the constant path, which the
  // switches at 1 select.
  EXPECT_EQ(out1[0][200], 1.0f);
  EXPECT_EQ(out1[1][200], 1.0f);
}

// A design damaged anywhere (cut short, or 34 bytes zeroed as in a broken
// download) loads what could be read and plays it: a note, audio blocks,
// and a recompile through a program switch, never a crash. A zeroed port
// count used to leave a voice reduction without its input, which the
// compile then reached.
TEST(KestrelCore, DamagedInstrumentStreamsLoadAndPlayWhatWasRead) {
  const std::vector<uint8_t> whole = SawInstrument(true);
  std::vector<float> l(300), r(300);
  float* outs[] = {l.data(), r.data()};
  // This steps through every 11th byte offset from 1000 on. At each offset, the stream is tested
  // both cut off there and with 34 bytes zeroed from there.
  for (size_t at = 1000; at < whole.size(); at += 11) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(at));
    std::vector<uint8_t> zeroed = whole;
    std::fill(zeroed.begin() + static_cast<ptrdiff_t>(at),
              zeroed.begin() + static_cast<ptrdiff_t>(std::min(at + 34, whole.size())), 0);
    for (const auto* stream : {&cut, &zeroed}) {
      auto core = MakeCore(*stream);
      EXPECT_EQ(core->Effect.numPrograms, 128) << at;
      if (stream == &cut) {
        // Only the truncated stream must report a load error. A zeroed stream may still read
        // without one.
        EXPECT_FALSE(core->LoadError.empty()) << at;
      }
      SendMidi(*core, 0x90, 60, 100);
      core->Effect.processReplacing(&core->Effect, nullptr, outs, 300);
      // The program switch forces a recompile of whatever design was read, followed by a note-off
      // and another block.
      core->dispatcher(vst2::effSetProgram, 0, 1, nullptr, 0.0f);
      SendMidi(*core, 0x80, 60, 0);
      core->Effect.processReplacing(&core->Effect, nullptr, outs, 300);
    }
  }
}

// Sound that reaches a sleeping effect anywhere in a host block, also in
// its last frame, wakes it in time to play after exactly one engine block.
TEST(KestrelCore, SilentEffectSleepsAndWakesOnItsInput) {
  for (int block : {441, 100, 7}) {
    for (size_t at : {300u, 440u}) {
      auto core = MakeCore(FilterEffect(), 44100);
      // Three seconds of silence, 132300 frames, must be enough to put the effect to sleep for
      // each host block size.
      const auto quiet = Process(*core, std::vector<std::vector<float>>(2, std::vector<float>(44100 * 3)), block);
      ASSERT_TRUE(core->Asleep()) << "block " << block;
      std::vector<std::vector<float>> in(2, std::vector<float>(1000));
      // Frame 440 is the last frame of the first host block when the block is 441.
      in[1][at] = 1.0f;
      const auto out = Process(*core, in, block);
      EXPECT_FALSE(core->Asleep());
      // Nothing may come out before the impulse has crossed the 44-frame latency.
      for (size_t i = 0; i < at + 44; ++i) ASSERT_EQ(out[1][i], 0.0f) << "block " << block << ", frame " << i;
      EXPECT_GT(out[1][at + 44], 0.0f) << "block " << block << ", impulse at " << at;
      EXPECT_EQ(Peak(out[0]), 0.0) << "the silent channel stays silent";
    }
  }
}

TEST(KestrelCore, SilentInstrumentSleepsAndWakesOnTheNextNote) {
  auto core = MakeCore(SawInstrument());
  std::vector<float> l(441), r(441);
  float* outs[] = {l.data(), r.data()};
  SendMidi(*core, 0x90, 60, 100);
  core->Effect.processReplacing(&core->Effect, nullptr, outs, 441);
  SendMidi(*core, 0x80, 60, 0);
  // 400 blocks of 441 frames is 176400 frames, four seconds at 44100 Hz, long enough after the
  // note-off for the instrument to sleep.
  for (int i = 0; i < 400; ++i) core->Effect.processReplacing(&core->Effect, nullptr, outs, 441);  // 4 s
  EXPECT_TRUE(core->Asleep());
  // l holds only the last of those blocks, which must be entirely silent.
  EXPECT_EQ(Peak(l), 0.0);
  // This note-on is 100 frames into the block, and it must sound within that same call.
  SendMidi(*core, 0x90, 64, 100, 100);
  core->Effect.processReplacing(&core->Effect, nullptr, outs, 441);
  EXPECT_FALSE(core->Asleep());
  EXPECT_GT(Peak(l), 0.001) << "awake within the same host block";
}

}  // namespace
}  // namespace kestrel

#include "tests/plugin/counting_allocator.h"

namespace kestrel {
namespace {

TEST(KestrelCore, ProcessingAllocatesNothing) {
  auto core = MakeCore(DirectEffect());
  std::vector<float> inL(512, 0.1f), inR(512, 0.2f), outL(512), outR(512);
  float* ins[] = {inL.data(), inR.data()};
  float* outs[] = {outL.data(), outR.data()};
  core->Effect.processReplacing(&core->Effect, ins, outs, 512);  // the first block compiles
  // The parameter is changed before counting starts, so the blocks counted below also carry the
  // new value into the engine.
  core->setParameter(0, 0.9f);
  // The counter is reset first and counting switched on second, so only allocations made inside
  // the loop are counted.
  test::gAllocations = 0;
  test::gCounting = true;
  for (int i = 0; i < 50; ++i) {
    // Each call uses a different host block size, from 100 to 149 frames, and a process call
    // follows every processReplacing call.
    core->Effect.processReplacing(&core->Effect, ins, outs, 100 + i);
    core->Effect.process(&core->Effect, ins, outs, 300);
  }
  test::gCounting = false;
  EXPECT_EQ(test::gAllocations.load(), 0);
  core->Effect.processReplacing(&core->Effect, ins, outs, 300);
  // The fader at 0.9 of 0..10 is 9, added to the right input of 0.2.
  EXPECT_FLOAT_EQ(outR[299], 9.0f + 0.2f) << "the parameter reached the engine";
}

}  // namespace
}  // namespace kestrel
