// Three host threads against a packed plug-in at once, through the binary
// interface only, as a host drives it:
//   audio:  MIDI event lists, then processReplacing or process;
//   editor: parameters set and read, names and displays read, program names
//           written and read, programs switched and copied, chunks out and in;
//   main:   suspend, a new sample rate (and block size), resume, and the
//           program list read as a host's menu does.
// Every run is bounded in time. Under AddressSanitizer and ThreadSanitizer
// the sanitizer is the judge; in every build the plug-in must come out of it
// playing finite audio.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/kestrel-host/vst_host.h"

namespace kestrel::test {
namespace {

using namespace vst2;
using tools::TVstHost;

constexpr auto kRunTime = std::chrono::milliseconds(3000);
constexpr int kMaxFrames = 1024;

struct TMidiList {
  int32_t numEvents = 0;
  intptr_t reserved = 0;
  VstEvent* events[8] = {};
};

class THostThreads {
 public:
  explicit THostThreads(TVstHost& Host) : Host(Host), E(Host.Effect()) {}

  void Run() {
    std::thread audio([this] { Audio(); });
    std::thread editor([this] { Editor(); });
    std::thread main([this] { Main(); });
    std::this_thread::sleep_for(kRunTime);
    Stop = true;
    audio.join();
    editor.join();
    main.join();
  }

  std::atomic<bool> Stop{false};
  std::atomic<long> AudioBlocks{0}, EditorRounds{0}, RateChanges{0};

 private:
  void Audio() {
    const int ins = std::max(0, E.numInputs), outs = std::max(0, E.numOutputs);
    std::vector<std::vector<float>> in(static_cast<size_t>(ins), std::vector<float>(kMaxFrames));
    std::vector<std::vector<float>> out(static_cast<size_t>(outs), std::vector<float>(kMaxFrames));
    std::vector<float*> inPtr(size_t(ins) + 1, nullptr), outPtr(size_t(outs) + 1, nullptr);
    for (int c = 0; c < ins; ++c) inPtr[size_t(c)] = in[size_t(c)].data();
    for (int c = 0; c < outs; ++c) outPtr[size_t(c)] = out[size_t(c)].data();
    VstMidiEvent midi[4] = {};
    TMidiList list;
    for (int k = 0; k < 4; ++k) {
      midi[k].type = kVstMidiType;
      midi[k].byteSize = sizeof(VstMidiEvent);
      list.events[k] = reinterpret_cast<VstEvent*>(&midi[k]);
    }
    double phase = 0.0;
    for (long n = 0; !Stop; ++n) {
      // A chord that keeps changing, a controller sweep and pitch bend.
      const uint8_t note = uint8_t(48 + n % 24);
      const uint8_t bytes[4][3] = {{0x90, note, 100},
                                   {0x80, uint8_t(note - 7), 0},
                                   {0xB0, uint8_t(n % 2 ? 7 : 1), uint8_t(n % 128)},
                                   {0xE0, uint8_t(n % 128), uint8_t((n / 3) % 128)}};
      for (int k = 0; k < 4; ++k) std::memcpy(midi[k].midiData, bytes[k], 3);
      list.numEvents = 4;
      Host.Dispatch(effProcessEvents, 0, 0, &list);

      const int frames = n % 3 == 0 ? kMaxFrames : int(64 + n % 449);
      for (auto& c : in)
        for (int i = 0; i < frames; ++i) c[size_t(i)] = float(0.5 * std::sin(phase += 0.0627));
      if (n % 5 == 0) E.process(&E, inPtr.data(), outPtr.data(), frames);
      else E.processReplacing(&E, inPtr.data(), outPtr.data(), frames);
      ++AudioBlocks;
    }
  }

  void Editor() {
    char text[256];
    for (long n = 0; !Stop; ++n) {
      for (int32_t p = 0; p < E.numParams; ++p) {
        E.setParameter(&E, p, float((n * 7 + p * 13) % 101) / 100.0f);
        (void)E.getParameter(&E, p);
        Host.Dispatch(effGetParamName, p, 0, text);
        Host.Dispatch(effGetParamDisplay, p, 0, text);
        Host.Dispatch(effGetParamLabel, p, 0, text);
      }
      // A long name, then the program saved and loaded back (which replaces
      // the stored text), then a short one: names are freed all the time.
      for (const char* name : {"An edited program name, long enough to live on the heap", "Edited"}) {
        Host.Dispatch(effSetProgramName, 0, 0, const_cast<char*>(name));
        Host.Dispatch(effGetProgramName, 0, 0, text);
        Host.SetChunk(true, Host.GetChunk(true));
      }
      Host.Dispatch(effSetProgram, 0, n % 4);
      Host.Dispatch(effCopyProgram, int32_t(4 + n % 8));
      Host.SetChunk(false, Host.GetChunk(false));
      ++EditorRounds;
    }
  }

  void Main() {
    static constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f};
    char text[256];
    for (long n = 0; !Stop; ++n) {
      Host.Dispatch(effMainsChanged, 0, 0);
      if (n % 2) Host.Dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, kRates[n % 4]);
      else Host.Dispatch(effSetSampleRate, 0, 0, nullptr, kRates[n % 4]);
      Host.Dispatch(effSetBlockSize, 0, 64 << (n % 4));
      Host.Dispatch(effMainsChanged, 0, 1);
      // A host's program menu, refreshed while the editor renames.
      for (int pass = 0; pass < 8; ++pass)
        for (int32_t p = 0; p < E.numPrograms; ++p) Host.Dispatch(effGetProgramNameIndexed, p, 0, text);
      ++RateChanges;
    }
  }

  TVstHost& Host;
  AEffect& E;
};

// After the storm: a plain run of blocks plays finite samples.
bool PlaysFinite(TVstHost& Host) {
  Host.Start(44100.0, 512);
  std::vector<std::vector<float>> in(size_t(std::max(0, Host.Effect().numInputs)), std::vector<float>(44100, 0.25f));
  std::vector<std::vector<float>> out;
  Host.Render({{0, {0x90, 60, 100}}}, in, out, 44100);
  for (const auto& c : out)
    for (float x : c)
      if (!std::isfinite(x)) return false;
  return !out.empty();
}

class HostThreads : public ::testing::TestWithParam<const char*> {};

TEST_P(HostThreads, ThreeThreadsLeaveAPlayingPlugin) {
  std::string error;
  auto host = TVstHost::Load(GetParam(), error);
  ASSERT_TRUE(host) << error;
  host->Start(44100.0, 512);
  THostThreads threads(*host);
  threads.Run();
  std::cout << "audio blocks " << threads.AudioBlocks << ", editor rounds " << threads.EditorRounds
            << ", rate changes " << threads.RateChanges << "\n";
  // Every thread got through its calls many times over: nothing waited for good.
  EXPECT_GT(threads.AudioBlocks, 20);
  EXPECT_GT(threads.EditorRounds, 20);
  EXPECT_GT(threads.RateChanges, 20);
  EXPECT_TRUE(PlaysFinite(*host));
}

const char* const kExampleNames[] = {"WarmDrive", "PolySaw", "ChannelStrip"};
INSTANTIATE_TEST_SUITE_P(PackedExamples, HostThreads,
                         ::testing::Values(KESTREL_PACKED_WARM_DRIVE, KESTREL_PACKED_POLY_SAW,
                                           KESTREL_PACKED_CHANNEL_STRIP),
                         [](const auto& Info) { return std::string(kExampleNames[Info.index]); });

}  // namespace
}  // namespace kestrel::test
