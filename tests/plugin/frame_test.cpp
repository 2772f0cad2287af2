/*
 * Checks the VST2 frame that AudioEffect and AudioEffectX provide. It covers the AEffect record
 * after Init, the dispatcher's answer for each opcode, the flag setters, host requests with and
 * without a callback, sample rate and block size handling, and close. It also checks that an error
 * never leaves an entry, and the names, canDo answers, pins and speaker arrangements of
 * TTestPlugin. Host calls are observed through TFakeHost, which records each call and answers from
 * its fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "tests/plugin/plugin_test_support.h"

namespace kestrel {
namespace {

using namespace test;
using namespace vst2;

struct TOpcodeCase {
  const char* Name;
  int32_t Opcode;
  int32_t Index;
  intptr_t Value;
  // The dispatcher's return value for that opcode.
  intptr_t Expected;
};

TEST(Frame, AEffectRecordAfterInit) {
  AudioEffectX p;
  p.Init(nullptr, 3, 7);
  const AEffect& e = *p.getAeffect();
  EXPECT_EQ(e.magic, 0x56737450);  // "VstP", first character in the top byte
  EXPECT_EQ(e.numPrograms, 3);
  EXPECT_EQ(e.numParams, 7);
  EXPECT_EQ(e.numInputs, 0);
  EXPECT_EQ(e.numOutputs, 2);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(e.ioRatio, 1.0f);
  EXPECT_EQ(e.version, 1);
  // object holds the AudioEffect base pointer, which FromEffect turns back into the plug-in.
  EXPECT_EQ(e.object, static_cast<void*>(static_cast<AudioEffect*>(&p)));
  EXPECT_TRUE(e.dispatcher && e.process && e.setParameter && e.getParameter && e.processReplacing);
  EXPECT_EQ(AudioEffect::FromEffect(p.getAeffect()), &p);
  AEffect foreign{};
  // A zeroed record the frame did not build gives null rather than a pointer.
  EXPECT_EQ(AudioEffect::FromEffect(&foreign), nullptr);
  EXPECT_EQ(AudioEffect::FromEffect(nullptr), nullptr);
}

// Answers of the frame before this plug-in's name, pin and MIDI overrides.
TEST(Frame, DefaultOpcodeAnswers) {
  AudioEffectX p;
  p.Init(nullptr, 128, 0);
  // Every case gets a writable buffer, so opcodes that write text have room.
  char text[256] = {};
  const TOpcodeCase cases[] = {
      {"effOpen", effOpen, 0, 0, 0},
      {"effGetVu", effGetVu, 0, 0, 0},
      {"effSetBlockSize", effSetBlockSize, 0, 512, 0},
      {"effMainsChanged", effMainsChanged, 0, 1, 0},
      {"effEditGetRect", effEditGetRect, 0, 0, 0},
      {"effEditOpen", effEditOpen, 0, 0, 0},
      {"effEditClose", effEditClose, 0, 0, 0},
      {"effEditIdle", effEditIdle, 0, 0, 0},
      {"effIdentify", effIdentify, 0, 0, FourCC('R', 'o', 'V', 'a')},
      {"effSetChunk size 0", effSetChunk, 0, 0, 0},
      {"effSetChunk size 40", effSetChunk, 0, 40, 40},
      {"effProcessEvents", effProcessEvents, 0, 0, 0},
      {"effCanBeAutomated", effCanBeAutomated, 0, 0, 1},
      {"effString2Parameter", effString2Parameter, 0, 0, 0},
      {"effGetNumProgramCategories", effGetNumProgramCategories, 0, 0, 1},
      {"effConnectInput", effConnectInput, 0, 1, 1},
      {"effConnectOutput", effConnectOutput, 0, 0, 1},
      {"effGetInputProperties", effGetInputProperties, 0, 0, 0},
      {"effGetOutputProperties", effGetOutputProperties, 0, 0, 0},
      {"effGetPlugCategory", effGetPlugCategory, 0, 0, 0},
      {"effOfflineRun", effOfflineRun, 0, 0, 0},
      {"effSetSpeakerArrangement", effSetSpeakerArrangement, 0, 0, 0},
      {"effSetBlockSizeAndSampleRate", effSetBlockSizeAndSampleRate, 0, 256, 1},
      {"effSetBypass", effSetBypass, 0, 1, 0},
      {"effGetEffectName", effGetEffectName, 0, 0, 0},
      {"effGetVendorString", effGetVendorString, 0, 0, 0},
      {"effGetProductString", effGetProductString, 0, 0, 0},
      {"effGetVendorVersion", effGetVendorVersion, 0, 0, 0},
      {"effVendorSpecific", effVendorSpecific, 0, 0, 0},
      {"effCanDo", effCanDo, 0, 0, 0},
      {"effGetTailSize", effGetTailSize, 0, 0, 0},
      {"effGetParameterProperties", effGetParameterProperties, 0, 0, 0},
      {"effKeysRequired (operation says false)", effKeysRequired, 0, 0, 1},
      {"effGetVstVersion", effGetVstVersion, 0, 0, 2300},
      {"effEditKeyDown", effEditKeyDown, 'a', 0, -1},
      {"effEditKeyUp", effEditKeyUp, 'a', 0, 0},
      {"effSetEditKnobMode", effSetEditKnobMode, 0, 2, 0},
      {"effGetMidiProgramName", effGetMidiProgramName, 0, 0, 0},
      {"effGetCurrentMidiProgram", effGetCurrentMidiProgram, 0, 0, -1},
      {"effBeginSetProgram", effBeginSetProgram, 0, 0, 1},
      {"effEndSetProgram", effEndSetProgram, 0, 0, 1},
      {"effShellGetNextPlugin", effShellGetNextPlugin, 0, 0, 0},
      {"effStartProcess", effStartProcess, 0, 0, 0},
      {"effSetTotalSampleToProcess", effSetTotalSampleToProcess, 0, 4410, 4410},
      {"effBeginLoadBank", effBeginLoadBank, 0, 0, -1},
      {"effBeginLoadProgram", effBeginLoadProgram, 0, 0, -1},
      {"effSetProcessPrecision (beyond the 2.3 table)", effSetProcessPrecision, 0, 1, 0},
      {"unknown opcode", 1000, 0, 0, 0},
      {"negative opcode", -5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    text[0] = '\0';
    EXPECT_EQ(Dispatch(p.getAeffect(), c.Opcode, c.Index, c.Value, text), c.Expected) << c.Name;
  }
  p.isSynth(true);
  // Declaring a synth changes the category from 0 to 2.
  EXPECT_EQ(Dispatch(p.getAeffect(), effGetPlugCategory), 2);
}

TEST(Frame, FlagSettersSetAndClearTheirBit) {
  AudioEffectX p;
  struct {
    void (*Set)(AudioEffectX&, bool);
    int32_t Bit;
  } const setters[] = {
      {[](AudioEffectX& x, bool s) { x.hasEditor(s); }, 1},
      {[](AudioEffectX& x, bool s) { x.hasClip(s); }, 2},
      {[](AudioEffectX& x, bool s) { x.hasVu(s); }, 4},
      {[](AudioEffectX& x, bool s) { x.canMono(s); }, 8},
      {[](AudioEffectX& x, bool s) { x.canProcessReplacing(s); }, 16},
      {[](AudioEffectX& x, bool s) { x.programsAreChunks(s); }, 32},
      {[](AudioEffectX& x, bool s) { x.isSynth(s); }, 256},
      {[](AudioEffectX& x, bool s) { x.noSoundInStop(s); }, 512},
      {[](AudioEffectX& x, bool s) { x.isAsynchronous(s); }, 1024},
      {[](AudioEffectX& x, bool s) { x.hasExternalBuffer(s); }, 2048},
  };
  // flags must equal exactly the bits set so far, so no setter touches another's bit; 64 and 128
  // have no setter here.
  int32_t all = 0;
  for (const auto& s : setters) {
    s.Set(p, true);
    all |= s.Bit;
    EXPECT_EQ(p.Effect.flags, all) << s.Bit;
  }
  for (const auto& s : setters) {
    s.Set(p, false);
    // Clearing in the same order leaves only the later bits set.
    all &= ~s.Bit;
    EXPECT_EQ(p.Effect.flags, all) << s.Bit;
  }
  p.setUniqueID(FourCC('K', 's', 'V', 'c'));
  p.setNumInputs(2);
  p.setNumOutputs(4);
  p.setInitialDelay(44);
  // The first character goes into the top byte: 'K' is 0x4B.
  EXPECT_EQ(p.Effect.uniqueID, 0x4B735663);
  EXPECT_EQ(p.Effect.numInputs, 2);
  EXPECT_EQ(p.Effect.numOutputs, 4);
  EXPECT_EQ(p.Effect.initialDelay, 44);
}

TEST(Frame, HostRequestsWithoutCallbackAnswerNeutrally) {
  AudioEffectX p;
  // Without a callback every request has a neutral answer, and nothing is dereferenced.
  EXPECT_EQ(p.getMasterVersion(), 1);
  EXPECT_TRUE(p.isInputConnected(0));
  EXPECT_TRUE(p.isOutputConnected(1));
  EXPECT_EQ(p.wantEvents(1), 0);
  EXPECT_EQ(p.getTimeInfo(kVstTempoValid), nullptr);
  EXPECT_EQ(p.getCurrentUniqueId(), 0);
  EXPECT_FALSE(p.ioChanged());
  EXPECT_FALSE(p.beginEdit(0));
  EXPECT_EQ(p.getDirectory(), nullptr);
  EXPECT_EQ(p.updateSampleRate(), 44100.0);
  // The block is one millisecond: 44100 / 1000 gives 44 samples.
  EXPECT_EQ(p.updateBlockSize(), 44);
  p.setParameterAutomated(0, 0.5f);  // no host to tell: nothing happens
}

TEST(Frame, HostRequestsReachTheCallbackWithTheirArguments) {
  TTestPlugin p(2);
  TFakeHost host;
  // Init with the fake host's callback; Attach ties the host to this effect so it can record
  // calls.
  p.Init(&TFakeHost::Callback, 128, 2);
  host.Attach(p.getAeffect());

  p.wantEvents(1);
  host.Time.tempo = 120.0;
  EXPECT_EQ(p.getTimeInfo(kVstTempoValid + kVstTimeSigValid), &host.Time);
  p.setParameterAutomated(1, 0.25f);
  p.beginEdit(1);
  p.endEdit(1);
  ASSERT_EQ(host.Calls.size(), 5u);
  EXPECT_EQ(host.Calls[0].Opcode, audioMasterWantMidi);
  EXPECT_EQ(host.Calls[0].Value, 1);
  EXPECT_EQ(host.Calls[1].Opcode, audioMasterGetTime);
  // The two flags are passed as one value: 1024 + 8192.
  EXPECT_EQ(host.Calls[1].Value, 1024 + 8192);
  EXPECT_EQ(host.Calls[2].Opcode, audioMasterAutomate);
  EXPECT_EQ(host.Calls[2].Index, 1);
  EXPECT_EQ(host.Calls[2].Opt, 0.25f);
  EXPECT_EQ(p.getParameter(1), 0.25f) << "automation stores the value too";
  EXPECT_EQ(host.Calls[3].Opcode, audioMasterBeginEdit);
  EXPECT_EQ(host.Calls[4].Opcode, audioMasterEndEdit);
  EXPECT_EQ(host.Calls[4].Index, 1);

  EXPECT_EQ(p.getMasterVersion(), 2400);
  host.Version = 0;
  // A host answering version 0 is treated as version 1.
  EXPECT_EQ(p.getMasterVersion(), 1);
  host.PinAnswer = 1;  // the host answers 0 for a connected pin
  EXPECT_FALSE(p.isInputConnected(0));
  host.PinAnswer = 0;
  EXPECT_TRUE(p.isOutputConnected(0));
  host.SampleRate = 48000;
  EXPECT_EQ(p.updateSampleRate(), 48000.0);
  // The new rate also resets the one-millisecond block: 48000 / 1000 = 48.
  EXPECT_EQ(p.Timing->BlockSize, 48);
}

TEST(Frame, SampleRateReachesTheEngineOnceAndOnlyOnChange) {
  TTestPlugin p;
  AEffect* e = p.getAeffect();
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  EXPECT_EQ(p.TimingChanges, 1) << "the first announcement always applies";
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  EXPECT_EQ(p.TimingChanges, 1);
  // 48000.4 is stored as 48000 and still counts as a change from 44100.
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.4f);
  EXPECT_EQ(p.TimingChanges, 2);
  EXPECT_EQ(p.Timing->SampleRate, 48000);
  EXPECT_EQ(p.Timing->BlockSize, 48);
  EXPECT_EQ(p.SamplesPerMs, 48);
  Dispatch(e, effSetBlockSize, 0, 512);
  EXPECT_EQ(p.HostBlockSize, 512);
  EXPECT_EQ(p.Timing->BlockSize, 48) << "the engine block stays one millisecond";
  // Each bad rate is ignored, and TimingChanges stays at 2; under the rate / 1000 rule, 999 would
  // give a block of 0 samples.
  for (float bad : {0.0f, -44100.0f, 999.0f, NAN, INFINITY, 1e12f}) {
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, bad);
    EXPECT_EQ(p.Timing->SampleRate, 48000) << bad;
  }
  EXPECT_EQ(p.TimingChanges, 2);
  // One request sets both the host block (128) and the rate, which gives an engine block of 96.
  Dispatch(e, effSetBlockSizeAndSampleRate, 0, 128, nullptr, 96000.0f);
  EXPECT_EQ(p.HostBlockSize, 128);
  EXPECT_EQ(p.Timing->BlockSize, 96);
}

TEST(Frame, CloseAnswersOneAndDestroysTheInstance) {
  struct TClosing : AudioEffectX {
    bool* Destroyed;
    explicit TClosing(bool* D) : Destroyed(D) {}
    ~TClosing() override { *Destroyed = true; }
    void open() override { throw std::runtime_error("fails"); }
    void close() override { throw std::runtime_error("fails too"); }
  };
  bool destroyed = false;
  // Not deleted here: effClose destroys the object itself.
  auto* p = new TClosing(&destroyed);
  AEffect* e = p->getAeffect();
  EXPECT_EQ(Dispatch(e, effOpen), 0);
  // effClose answers 1 and still runs the destructor, even though close threw.
  EXPECT_EQ(Dispatch(e, effClose), 1) << "even when closing raised an error";
  EXPECT_TRUE(destroyed);
}

TEST(Frame, NoEntryLetsAnErrorReachTheHost) {
  struct TThrowing : TTestPlugin {
    TThrowing() : TTestPlugin(1) {}
    int32_t getProgram() override { throw std::runtime_error("x"); }
    void setParameter(int32_t, float) override { throw std::bad_alloc(); }
    // Even a thrown int is caught; the failed getParameter answers 0.
    float getParameter(int32_t) override { throw 7; }
    void process(float**, float**, int32_t) override { throw std::runtime_error("x"); }
    void processReplacing(float**, float**, int32_t) override { throw std::runtime_error("x"); }
  } p;
  AEffect* e = p.getAeffect();
  // A failed dispatcher call answers 0.
  EXPECT_EQ(Dispatch(e, effGetProgram), 0);
  EXPECT_NO_THROW(e->setParameter(e, 0, 0.5f));
  EXPECT_EQ(e->getParameter(e, 0), 0.0f);
  EXPECT_NO_THROW(e->process(e, nullptr, nullptr, 16));
  EXPECT_NO_THROW(e->processReplacing(e, nullptr, nullptr, 16));
}

TEST(Frame, NamesAndPinsOfThisPlugin) {
  TTestPlugin p;
  p.EffectName = "An effect name longer than twenty-four";
  p.VendorName = "Vendor";
  p.VendorVersion = 12;
  p.setNumOutputs(4);
  AEffect* e = p.getAeffect();
  char text[256];
  EXPECT_EQ(Dispatch(e, effGetEffectName, 0, 0, text), 1);
  // Cut to 24 characters; the product string gives the same text.
  EXPECT_EQ(std::string(text), "An effect name longer th");
  EXPECT_EQ(Dispatch(e, effGetProductString, 0, 0, text), 1);
  EXPECT_EQ(std::string(text), "An effect name longer th");
  EXPECT_EQ(Dispatch(e, effGetVendorString, 0, 0, text), 1);
  EXPECT_EQ(std::string(text), "Vendor");
  EXPECT_EQ(Dispatch(e, effGetVendorVersion), 12);
  // Without a buffer, nothing is written and the answer is 0.
  EXPECT_EQ(Dispatch(e, effGetEffectName, 0, 0, nullptr), 0) << "no buffer, nothing written";

  const std::pair<const char*, intptr_t> texts[] = {
      {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"", -1},
      {"sendVstMidiEvent", -1}, {"bypass", -1},           {"receiveVstEventsX", -1}};
  // Only exact names answer 1: a longer name, an empty one, or a capability not offered answers
  // -1.
  for (const auto& [t, want] : texts) EXPECT_EQ(Dispatch(e, effCanDo, 0, 0, const_cast<char*>(t)), want) << t;
  EXPECT_EQ(Dispatch(e, effCanDo, 0, 0, nullptr), -1);

  const struct {
    int32_t Index;
    intptr_t Answer;
    const char* Label;
    int32_t Flags;
  } pins[] = {{0, 1, "IO 1", 3}, {1, 1, "IO 2", 3}, {2, 1, "IO 3", 1}, {3, 1, "IO 4", 1}, {4, 0, "", 0}, {-1, 0, "", 0}};
  for (const auto& pin : pins) {
    VstPinProperties props{};
    EXPECT_EQ(Dispatch(e, effGetOutputProperties, pin.Index, 0, &props), pin.Answer) << pin.Index;
    EXPECT_EQ(std::string(props.label), pin.Label) << pin.Index;
    EXPECT_EQ(props.flags, pin.Flags) << pin.Index;
  }
}

TEST(Frame, SpeakerArrangementRequestAndHelpers) {
  AudioEffectX p;
  VstSpeakerArrangement dummy{};
  VstSpeakerArrangement* in = &dummy;
  VstSpeakerArrangement* out = &dummy;
  // value carries the address of the input pointer and ptr that of the output pointer; the frame
  // writes null to both.
  EXPECT_EQ(Dispatch(p.getAeffect(), effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 0);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(out, nullptr);

  // Twelve speakers: more than the record declares.
  VstSpeakerArrangement* from = nullptr;
  ASSERT_TRUE(AudioEffectX::allocateArrangement(from, 12));
  EXPECT_EQ(from->numChannels, 12);
  from->type = 28;
  // The speaker records start 8 bytes in, after two 32-bit fields.
  auto* speakers = reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(from) + 8);
  speakers[11].azimuth = 0.5f;
  std::memset(speakers[11].name, 'x', sizeof speakers[11].name);  // not terminated
  speakers[11].type = 7;
  speakers[11].future[27] = 3;
  VstSpeakerArrangement* to = nullptr;
  ASSERT_TRUE(AudioEffectX::matchArrangement(to, from));
  const auto* copied = reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(to) + 8);
  EXPECT_EQ(to->type, 28);
  EXPECT_EQ(to->numChannels, 12);
  EXPECT_EQ(copied[11].azimuth, 0.5f);
  // The copy ends the unterminated name with a terminator, leaving 63 'x'.
  EXPECT_EQ(std::string(copied[11].name), std::string(63, 'x'));
  EXPECT_EQ(copied[11].type, 7);
  EXPECT_EQ(copied[11].future[27], 3);
  AudioEffectX::deallocateArrangement(from);
  AudioEffectX::deallocateArrangement(to);
  // Deallocation also sets the caller's pointer to null.
  EXPECT_EQ(from, nullptr);
  // Matching from a null source fails.
  EXPECT_FALSE(AudioEffectX::matchArrangement(to, nullptr));
}

}  // namespace
}  // namespace kestrel
