/*
 * Hosts one VST 2 plug-in. Load calls the library's entry with the static Callback while gLoading
 * points at the new host, then stores the host pointer in the record's resvd1 so that later
 * callbacks find it there. Start sends the sample rate and block size before switching mains on,
 * and Stop undoes it; Render calls Start itself when needed. Render walks the frames in BlockSize
 * steps, passes each block's MIDI through one reused TEventList, copies input into scratch buffers
 * and gathers the plug-in's output. Names, programs and chunks are all queried through Dispatch.
 */
#include "tools/kestrel-host/vst_host.h"

#include <algorithm>
#include <cstring>

namespace kestrel::tools {

using namespace vst2;

namespace {

// The host being loaded: plug-ins call back from their entry, before the
// host has their record.
thread_local TVstHost* gLoading = nullptr;

using EntryProc = AEffect*(KESTREL_VSTCALL*)(HostCallback);

// Room for one block's events; the layout starts like VstEvents.
constexpr int kMaxBlockEvents = 1024;
// Render fills numEvents with the block's count and passes the whole struct where the dispatcher
// expects VstEvents, so the fields must stay in the order numEvents, reserved, events.
struct TEventList {
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[kMaxBlockEvents];
};

// Copies at most Capacity - 1 characters and always writes the terminator in the last slot, so a
// longer Text is cut; a null Ptr is ignored.
void CopyText(void* Ptr, const char* Text, size_t Capacity) {
  if (!Ptr) return;
  std::strncpy(static_cast<char*>(Ptr), Text, Capacity - 1);
  static_cast<char*>(Ptr)[Capacity - 1] = 0;
}

}  // namespace

intptr_t KESTREL_VSTCALL TVstHost::Callback(AEffect* Effect, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr,
                                            float) {
  // resvd1 is set only after the entry returns, so calls from inside the entry fall back to
  // gLoading; with neither, host is null and the cases below answer fixed defaults (44100 Hz, 512
  // frames, no time info).
  TVstHost* host = Effect && Effect->resvd1 ? reinterpret_cast<TVstHost*>(Effect->resvd1) : gLoading;
  switch (Opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterAutomate:
      // Every automated index is kept, duplicates included, in call order.
      if (host) host->Automated.push_back(Index);
      return 0;
    case audioMasterWantMidi:
      if (host) host->WantsMidi = Value != 0;
      return 1;
    // The plug-in gets a pointer into the host itself, so the transport it reads is whatever
    // Render last wrote to Time.
    case audioMasterGetTime: return host ? reinterpret_cast<intptr_t>(&host->Time) : 0;
    // The rate is truncated to an integer, e.g. 44100.7 gives 44100.
    case audioMasterGetSampleRate: return host ? static_cast<intptr_t>(host->SampleRate) : 44100;
    case audioMasterGetBlockSize: return host ? host->BlockSize : 512;
    case audioMasterGetVendorString: CopyText(Ptr, "Kestrel", 64); return 1;
    case audioMasterGetProductString: CopyText(Ptr, "kestrel-host", 64); return 1;
    case audioMasterGetVendorVersion: return 1;
    case audioMasterGetLanguage: return 1;
    case audioMasterCanDo: {
      const char* what = static_cast<const char*>(Ptr);
      if (!what) return 0;
      // Only these four exact, case-sensitive names are answered yes.
      for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "supplyIdle"})
        if (std::strcmp(what, yes) == 0) return 1;
      return 0;
    }
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      return 1;
    default: return 0;
  }
}

std::unique_ptr<TVstHost> TVstHost::Load(const std::string& Path, std::string& Error) {
  std::unique_ptr<TVstHost> host(new TVstHost());
  host->Library = TSharedLibrary::Load(Path, Error);
  if (!host->Library) return nullptr;
  // VSTPluginMain is preferred; main is looked up only when that symbol is absent, and the check
  // below rejects a library exporting neither.
  auto entry = host->Library->Function<EntryProc>("VSTPluginMain");
  if (!host->Library->Symbol("VSTPluginMain")) entry = host->Library->Function<EntryProc>("main");
  if (!host->Library->Symbol("VSTPluginMain") && !host->Library->Symbol("main")) {
    Error = Path + " has no VST 2 entry (VSTPluginMain or main)";
    return nullptr;
  }
  // Set only around the entry call, so callbacks made during construction reach this host and no
  // later call finds it by accident.
  gLoading = host.get();
  AEffect* effect = entry(&TVstHost::Callback);
  gLoading = nullptr;
  if (!effect) {
    Error = Path + ": the plug-in refused to load";
    return nullptr;
  }
  // A non-null pointer is still checked against kEffectMagic before anything is written into it.
  if (effect->magic != kEffectMagic) {
    Error = Path + ": the entry returned no plug-in record";
    return nullptr;
  }
  // From here on Callback finds this host through resvd1 instead of gLoading.
  effect->resvd1 = reinterpret_cast<intptr_t>(host.get());
  host->Plugin = effect;
  // Seeds the fixed transport reported through audioMasterGetTime: playing at 120 BPM in 4/4, with
  // tempo, signature and PPQ position marked valid.
  host->Time.sampleRate = host->SampleRate;
  host->Time.tempo = 120.0;
  host->Time.timeSigNumerator = 4;
  host->Time.timeSigDenominator = 4;
  host->Time.flags = kVstTransportPlaying | kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;
  host->Dispatch(effOpen);
  return host;
}

// Library is a member and is destroyed only after this body, so the plug-in's code stays loaded
// through effClose.
TVstHost::~TVstHost() {
  if (!Plugin) return;
  Stop();
  Dispatch(effClose);  // the plug-in frees its record here
  Plugin = nullptr;
}

intptr_t TVstHost::Dispatch(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) const {
  return Plugin->dispatcher(Plugin, Opcode, Index, Value, Ptr, Opt);
}

// Stop comes first, so a second Start reaches a switched-off plug-in with the new rate and block
// size; a Block below 1 becomes 1.
void TVstHost::Start(double Rate, int Block) {
  Stop();
  SampleRate = Rate;
  BlockSize = std::max(1, Block);
  Time.sampleRate = Rate;
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(Rate));
  Dispatch(effSetBlockSize, 0, BlockSize);
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
  Running = true;
}

// Does nothing unless Start ran, so the destructor and repeated calls send nothing extra; the
// steps run in the reverse order of Start.
void TVstHost::Stop() {
  if (!Running) return;
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
  Running = false;
}

std::string TVstHost::TextOf(int32_t Opcode, int32_t Index) const {
  // Plug-ins overrun the nominal string sizes often enough to be generous.
  char text[512] = {};
  Dispatch(Opcode, Index, 0, text);
  // The forced terminator keeps the string inside the buffer even if the plug-in filled all 512
  // bytes.
  text[sizeof text - 1] = 0;
  return text;
}

std::string TVstHost::EffectName() const { return TextOf(effGetEffectName); }
std::string TVstHost::VendorString() const { return TextOf(effGetVendorString); }
std::string TVstHost::ProductString() const { return TextOf(effGetProductString); }
int32_t TVstHost::VendorVersion() const { return static_cast<int32_t>(Dispatch(effGetVendorVersion)); }
std::string TVstHost::ParamName(int Index) const { return TextOf(effGetParamName, Index); }
std::string TVstHost::ParamDisplay(int Index) const { return TextOf(effGetParamDisplay, Index); }
std::string TVstHost::ParamLabel(int Index) const { return TextOf(effGetParamLabel, Index); }

std::string TVstHost::UniqueIdText() const {
  // The bytes are read from high to low: 0x41424344 gives "ABCD". Any byte outside printable ASCII
  // (32 to 126) makes it return the signed decimal number instead.
  const auto id = static_cast<uint32_t>(Plugin->uniqueID);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((id >> shift) & 0xFF);
    if (c < 32 || c > 126) return std::to_string(Plugin->uniqueID);
    text += c;
  }
  return text;
}

std::string TVstHost::ProgramName(int Index) const {
  char text[512] = {};
  // A nonzero answer means the plug-in filled the name for Index without any program change.
  if (Dispatch(effGetProgramNameIndexed, Index, 0, text)) return text;
  // Plug-ins without indexed names answer for the current program only.
  const int current = Program();
  // The program is switched away and then restored, so the plug-in sees two program changes.
  SetProgram(Index);
  std::string name = TextOf(effGetProgramName);
  SetProgram(current);
  return name;
}

std::vector<uint8_t> TVstHost::GetChunk(bool Program) const {
  void* data = nullptr;
  // The plug-in writes the address of its data into data and returns the size; the bytes are
  // copied into a new vector, so the result does not depend on that buffer.
  const intptr_t size = Dispatch(effGetChunk, Program ? 1 : 0, 0, &data);
  if (size <= 0 || !data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

bool TVstHost::SetChunk(bool Program, std::vector<uint8_t> Data) const {
  // Data moves into ChunkKeep, which lives until the next SetChunk or the host's end, so the
  // pointer stays valid after the call returns.
  ChunkKeep = std::move(Data);
  return Dispatch(effSetChunk, Program ? 1 : 0, static_cast<intptr_t>(ChunkKeep.size()), ChunkKeep.data()) != 0;
}

void TVstHost::Render(const std::vector<TFrameEvent>& Events, const std::vector<std::vector<float>>& Inputs,
                      std::vector<std::vector<float>>& Outputs, int64_t Frames, bool Replacing,
                      const std::function<void(double)>& Progress) {
  // Uses the stored SampleRate and BlockSize when not already running.
  if (!Running) Start(SampleRate, BlockSize);
  const int ins = std::max(0, Plugin->numInputs), outs = std::max(0, Plugin->numOutputs);
  // Outputs is replaced: one channel per plug-in output, each Frames long; a negative Frames gives
  // empty channels and no blocks.
  Outputs.assign(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(std::max<int64_t>(Frames, 0))));
  std::vector<std::vector<float>> inBlock(static_cast<size_t>(ins), std::vector<float>(static_cast<size_t>(BlockSize)));
  std::vector<std::vector<float>> outBlock(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(BlockSize)));
  // Each pointer array holds one trailing null past its last channel.
  std::vector<float*> inPtr(static_cast<size_t>(ins) + 1, nullptr), outPtr(static_cast<size_t>(outs) + 1, nullptr);
  for (int c = 0; c < ins; ++c) inPtr[static_cast<size_t>(c)] = inBlock[static_cast<size_t>(c)].data();
  for (int c = 0; c < outs; ++c) outPtr[static_cast<size_t>(c)] = outBlock[static_cast<size_t>(c)].data();

  std::vector<TFrameEvent> sorted = Events;
  // The stable sort keeps events on the same frame in the caller's order, e.g. a note-off given
  // before a note-on at one frame is still sent first.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& A, const auto& B) { return A.Frame < B.Frame; });
  std::vector<VstMidiEvent> midi(kMaxBlockEvents);
  auto list = std::make_unique<TEventList>();
  size_t next = 0;
  // At 44100 Hz and 120 BPM this is 22050 samples per beat, so the block at pos 44100 reports
  // ppqPos 2.0.
  const double samplesPerBeat = SampleRate * 60.0 / Time.tempo;

  for (int64_t pos = 0; pos < Frames; pos += BlockSize) {
    // With BlockSize 512 and Frames 1200 the blocks are 512, 512 and 176 frames.
    const int n = static_cast<int>(std::min<int64_t>(BlockSize, Frames - pos));
    Time.samplePos = static_cast<double>(pos);
    Time.ppqPos = static_cast<double>(pos) / samplesPerBeat;
    // Events that fall inside this block, at their offsets.
    int count = 0;
    // An event at frame 700 lands in the block at pos 512 with deltaFrames 188. Events past the
    // first kMaxBlockEvents of one block are consumed but not sent.
    while (next < sorted.size() && sorted[next].Frame < pos + n) {
      if (count < kMaxBlockEvents) {
        VstMidiEvent& e = midi[static_cast<size_t>(count)];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        // Events before frame 0 are all taken by the first block and clamped to offset 0.
        e.deltaFrames = static_cast<int32_t>(std::max<int64_t>(0, sorted[next].Frame - pos));
        std::memcpy(e.midiData, sorted[next].Bytes, 3);
        list->events[count] = reinterpret_cast<VstEvent*>(&e);
        ++count;
      }
      ++next;
    }
    // Sent only for blocks that have events, and always before that block's process call.
    if (count > 0) {
      list->numEvents = count;
      list->reserved = 0;
      Dispatch(effProcessEvents, 0, 0, list.get());
    }
    for (int c = 0; c < ins; ++c) {
      // Point at the channel: a conditional with an empty vector on one
      // side would copy the whole input on every block.
      const std::vector<float>* src = c < static_cast<int>(Inputs.size()) ? &Inputs[static_cast<size_t>(c)] : nullptr;
      float* dst = inBlock[static_cast<size_t>(c)].data();
      // have counts the input samples left for this block: a 1000-sample input at pos 512 with n
      // 512 gives 488, and the fill below zeroes the last 24; channels beyond Inputs read silence.
      const size_t have = src && static_cast<size_t>(pos) < src->size() ? std::min(src->size() - static_cast<size_t>(pos), static_cast<size_t>(n)) : 0;
      if (have > 0) std::copy_n(src->data() + pos, have, dst);
      std::fill(dst + have, dst + n, 0.0f);
    }
    // Cleared every block so the accumulating process adds onto silence and nothing from the
    // previous block carries over.
    for (auto& b : outBlock) std::fill(b.begin(), b.end(), 0.0f);
    // processReplacing runs only when asked for, flagged by the plug-in and present; otherwise
    // process runs, and with neither the block stays silent.
    if (Replacing && (Plugin->flags & effFlagsCanReplacing) && Plugin->processReplacing)
      Plugin->processReplacing(Plugin, inPtr.data(), outPtr.data(), n);
    else if (Plugin->process)
      Plugin->process(Plugin, inPtr.data(), outPtr.data(), n);
    // Only the first n frames of each scratch block are copied, to offset pos in the full output.
    for (int c = 0; c < outs; ++c)
      std::copy(outBlock[static_cast<size_t>(c)].begin(), outBlock[static_cast<size_t>(c)].begin() + n,
                Outputs[static_cast<size_t>(c)].begin() + pos);
    // The fraction reaches exactly 1.0 on the last block.
    if (Progress) Progress(static_cast<double>(pos + n) / static_cast<double>(Frames));
  }
}

}  // namespace kestrel::tools
