/*
 * Mixes signals by levels, crossfades two signals and passes a value through the one-sample set
 * delay, and registers these with the smoothing family. Each TSPMixer voice owns a TDSPMixer whose
 * slots pair a signal with its level. A slot reads either a linked source block or a row of its
 * own filled with a held value, so Mix can always read SlotCount blocks. Values feed the scalar
 * paths (Process, GetOutputValue), while the slot blocks feed the buffer paths. ApplyChannels
 * sizes the ports at load, and ElementsCreated then sizes each element to match before unconnected
 * inputs are released.
 */
#include "processors/mixing/mixing.h"

#include <algorithm>
#include <string>

#include "engine/factory.h"
#include "engine/port_setup.h"
#include "processors/filters/filter_processors.h"
#include "processors/mixing/smoothing.h"
#include "processors/value_path.h"

namespace kestrel {

namespace {
constexpr int16_t kNumber = 8, kRatioPercent = 27;
constexpr const char* kSignalHint = "Input signal to be mixed";
constexpr const char* kLevelHint =
    "Resolution to which the input signal will be Mixerd - Value must be greater than zero";
}  // namespace

// ============================================================================
// TDSPMixer
// ============================================================================

TDSPMixer::TDSPMixer() { SetChannels(2); }

void TDSPMixer::SetChannels(int N) {
  // A count below 1 becomes 1 and anything above the cap becomes the cap.
  N = std::clamp<int>(N, 1, kMaxMixerChannels);
  // One channel still gets 4 slots, so N=1 and N=2 both give 4 and N=128 gives 256, the size
  // GetOutputBuffer's local table assumes.
  SlotCount = 2 * N < 3 ? 4 : 2 * N;
  // Values start at zero and every slot unbound; Allocate then points each unbound slot at its own
  // row.
  Values.assign(static_cast<size_t>(SlotCount), 0.0f);
  Slots.assign(static_cast<size_t>(SlotCount), nullptr);
  Allocate();
}

void TDSPMixer::Allocate() {
  TDSPControl::Allocate();
  // Slots reading their own rows (or none yet) follow the new rows; slots
  // linked to a source keep it.
  std::vector<bool> own(Slots.size());
  // Ownership is read before Blocks is reallocated, because Row compares against the old rows'
  // addresses; after reallocation no old address would match.
  for (size_t k = 0; k < Slots.size(); ++k) own[k] = !Slots[k] || Slots[k] == Row(static_cast<int>(k));
  // PaddedBlockBytes2 is a byte count per row, so this reserves one padded row per slot.
  Blocks.Allocate(Timing->PaddedBlockBytes2 * SlotCount);
  for (int k = 0; k < SlotCount; ++k) {
    // Each row is refilled with its slot's held value, so a slot without a source reads a constant
    // block.
    FillBuffer(Row(k), Values[static_cast<size_t>(k)]);
    if (own[static_cast<size_t>(k)]) Slots[static_cast<size_t>(k)] = Row(k);
  }
}

float* TDSPMixer::Row(int Slot) const {
  // Null when no rows exist yet or the slot is out of range; GetOutputBuffer skips a reader whose
  // row is null.
  if (!Blocks || Slot < 0 || Slot >= SlotCount) return nullptr;
  // The byte stride divided by the size of a float gives the row stride in floats: with 512 padded
  // bytes, slot 3 starts 384 floats in.
  return Blocks.Data() + static_cast<size_t>(Slot) * static_cast<size_t>(Timing->PaddedBlockBytes2 / 4);
}

void TDSPMixer::SetSlotPointer(int Slot, float* Block) {
  if (Slot < 0 || Slot >= SlotCount) return;
  // Slot index equals input port index, so port 5 is channel 3's level.
  Slots[static_cast<size_t>(Slot)] = Block ? Block : Row(Slot);
}

void TDSPMixer::ReleaseSlot(int Slot, float V) {
  if (Slot < 0 || Slot >= SlotCount) return;
  Values[static_cast<size_t>(Slot)] = V;
  // Both copies are set: Values for the scalar path, the row for the block path.
  FillBuffer(Row(Slot), V);
  Slots[static_cast<size_t>(Slot)] = Row(Slot);
}

void TDSPMixer::Process() {
  float sum = 0.0f;
  // Sums signal times level over each pair: values 0.5, 2, 1, 0.25 give 0.5×2 + 1×0.25 = 1.25. The
  // k+1 bound keeps an odd trailing slot from being read.
  for (int32_t k = 0; k + 1 < SlotCount; k += 2) sum += Values[static_cast<size_t>(k)] * Values[static_cast<size_t>(k + 1)];
  Output = sum;
}

void TDSPMixer::Mix(const float* const* P, float* Out) const {
  const int32_t n = Timing->BlockSize;
  // Out is cleared first because each pair accumulates into it; the __restrict pointers below
  // require that no slot block is Out itself.
  std::fill(Out, Out + n, 0.0f);
  for (int32_t k = 0; k + 1 < SlotCount; k += 2) {
    const float* __restrict x = P[k];
    const float* __restrict g = P[k + 1];
    float* __restrict o = Out;
    for (int32_t i = 0; i < n; ++i) o[i] += x[i] * g[i];
  }
}

void TDSPMixer::ProcessBuffer() {
  Mix(Slots.data(), OutBuffer);
  // The scalar output follows the last sample of the block.
  Output = OutBuffer[Timing->BlockSize - 1];
}

void TDSPMixer::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  float sum = 0.0f;
  // The per-sample path reads the slot blocks at the current index, not Values, and writes the
  // same sum to both Output and the block.
  for (int32_t k = 0; k + 1 < SlotCount; k += 2) sum += Slots[static_cast<size_t>(k)][i] * Slots[static_cast<size_t>(k + 1)][i];
  Output = sum;
  OutBuffer[i] = sum;
}

void TDSPMixer::ProcessInputBuffer() { ProcessBuffer(); }

// ============================================================================
// TSPMixer
// ============================================================================

TSPMixer::TSPMixer() {
  Polyphonic = true;  // one element per voice in a voice chain
  SetPortCounts(4, 1);
  // Even ports are signals and odd ports levels, matching the element's slot pairing; both levels
  // start at 0.5.
  SetPort(Input(0), "Input", "In1", kSignalHint, -128, 127, 0, 0.01f, kNumber);
  SetPort(Input(1), "Level", "Amt1", kLevelHint, -128, 127, 0.5f, 0.01f, kNumber);
  SetPort(Input(2), "Input", "In2", kSignalHint, -128, 127, 0, 0.01f, kNumber);
  SetPort(Input(3), "Level", "Amt2", kLevelHint, -128, 127, 0.5f, 0.01f, kNumber);
  SetOutputPort(Output(0), "Mixer Out", "Out", "Output is the input signals mixed by the levels");
  SetTexts(*this, "Audio Mixer", "Mixer", "The input signals are mixed into the output at the input levels");
}

void TSPMixer::DeclareStoredFields(TStoredFields& F) { F.Add("Channels", Channels, "1.63"); }

void TSPMixer::ApplyChannels() {
  // Stored counts below 2 or above the cap are clamped before any port is built.
  Channels = std::clamp<int16_t>(Channels, 2, kMaxMixerChannels);
  const int target = 2 * Channels;
  while (InputCount > target) RemoveInputPort(InputCount - 1);
  while (InputCount < target) {
    auto p = std::make_unique<TSPIOPort>();
    p->IsInput = true;
    // The port's index decides its role: index 4 gives the signal Input3/In3 and index 5 the level
    // Amount3/Amt3, whose range is 0..2 with a 0.75 default, unlike the constructor's two levels.
    const bool level = InputCount % 2 == 1;
    const std::string n = std::to_string(InputCount / 2 + 1);
    if (level) SetPort(p.get(), ("Amount" + n).c_str(), ("Amt" + n).c_str(), "Amount of input signal to mix", 0, 2, 0.75f, 0.01f, kRatioPercent);
    else SetPort(p.get(), ("Input" + n).c_str(), ("In" + n).c_str(), kSignalHint, -128, 127, 0, 0.1f, kNumber);
    Inputs.push_back(std::move(p));
    // InputCount is recounted from Inputs after each push, which is what ends the loop.
    InputCount = static_cast<int16_t>(Inputs.size());
  }
}

void TSPMixer::DesignLoaded() {
  TSignalProcessor::DesignLoaded();
  // Runs after the base load step, so the stored Channels value decides the port count.
  ApplyChannels();
}

void TSPMixer::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  // The element starts with two channels; ElementsCreated resizes it.
  Elements[Voice] = std::make_unique<TDSPMixer>();
}

void TSPMixer::ElementsCreated() {
  // Elements are sized to the port count before unconnected inputs are released, since ReleaseSlot
  // ignores slots beyond SlotCount.
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPMixer* e = Mixer(v)) e->SetChannels(Channels);
  ReleaseUnconnectedInputs(*this);
}

void TSPMixer::SetInputPointer(float* Buf, int Port, int Voice) {
  // A null buffer points the slot back at its own row.
  if (TDSPMixer* e = Mixer(Voice)) e->SetSlotPointer(Port, Buf);
}

void TSPMixer::InputChanged(TSPChangeInfo& Info) {
  TDSPMixer* e = Mixer(Info.Voice);
  if (!e || Info.Port < 0 || Info.Port >= e->SlotCount) return;
  // Only the held value changes here; Process recomputes the scalar output from Values.
  e->Values[static_cast<size_t>(Info.Port)] = Info.Value;
  e->Process();
  NonCriticalUpdate();
}

void TSPMixer::NonCriticalUpdate() { UpdateAllVoiceValues(*this); }

void TSPMixer::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  // An unplugged level mixes at unity; an unplugged signal adds nothing.
  const float v = Index % 2 == 1 ? 1.0f : 0.0f;
  // Applied to every voice's element, since each keeps its own slots.
  for (int k = 0; k < VoiceCount; ++k)
    if (TDSPMixer* e = Mixer(k)) e->ReleaseSlot(Index, v);
}

void TSPMixer::GetOutputValue(TSPValueRequest& Req) {
  TDSPMixer* e = Mixer(ElementIndexFor(Req.Voice));
  if (!e) return;
  // Sources are pulled only when the rate counter is zero; other calls return the last Output.
  if (e->RateCounter == 0) {
    for (const auto& r : Readers) {
      if (r.InputIndex < 0 || r.InputIndex >= e->SlotCount) continue;
      TSPValueRequest sub;
      sub.Voice = Req.Voice;
      sub.Port = r.SourcePort;
      r.Source->GetOutputValue(sub);
      // Readers whose index lies outside the slot range are skipped above, so this write stays
      // inside Values.
      e->Values[static_cast<size_t>(r.InputIndex)] = sub.Value;
    }
    e->Process();
  }
  Req.Value = e->Output;
  e->AdvanceRateCounter();
}

void TSPMixer::GetOutputBuffer(TSPValueRequest& Req) {
  TDSPMixer* e = Mixer(ElementIndexFor(Req.Voice));
  if (!e || !e->OutBuffer) return;
  if (e->RateCounter == 0) {
    // Pulled blocks land in the slots' own rows; the other slots read
    // what they are linked to.
    const float* blocks[2 * kMaxMixerChannels];
    // The table holds at most 256 pointers, the largest SlotCount that SetChannels allows.
    for (int k = 0; k < e->SlotCount; ++k) blocks[k] = e->Slots[size_t(k)];
    for (const auto& r : Readers) {
      TSPValueRequest sub;
      sub.Voice = Req.Voice;
      sub.Port = r.SourcePort;
      // The source is handed the reader's own row to write into; an out-of-range index yields a
      // null row and the reader is skipped.
      sub.Block = e->Row(r.InputIndex);
      if (!sub.Block) continue;
      r.Source->GetOutputBuffer(sub);
      // Whatever block the source leaves in sub.Block is what the mix reads.
      blocks[r.InputIndex] = sub.Block;
    }
    e->Mix(blocks, e->OutBuffer);
    e->Output = e->OutBuffer[Timing->BlockSize - 1];
  }
  e->AdvanceRateCounter();
  // The mixed block is copied out only when the caller supplies a destination.
  if (Req.Block) std::copy(e->OutBuffer, e->OutBuffer + Timing->BlockSize, Req.Block);
}

// ============================================================================
// Crossfade
// ============================================================================

void TDSPXFade::ProcessBuffer() {
  const float* __restrict a = InputPtr[0];
  const float* __restrict x = InputPtr[1];
  const float* __restrict y = InputPtr[2];
  float* __restrict out = OutBuffer;
  const int32_t n = Timing->BlockSize;
  // With a = 0.25, x = 1 and y = -1 the sample is 0.75 - 0.25 = 0.5; a = 0 passes x and a = 1
  // passes y.
  for (int32_t i = 0; i < n; ++i) out[i] = (1.0f - a[i]) * x[i] + a[i] * y[i];
  // The last samples become the scalar state, so Process continues from the end of the block.
  Input = a[n - 1];
  X = x[n - 1];
  Y = y[n - 1];
  Output = out[n - 1];
}

void TDSPXFade::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  Input = InputPtr[0][i];
  X = InputPtr[1][i];
  Y = InputPtr[2][i];
  Process();
  OutBuffer[i] = Output;
}

TSPCrossfade::TSPCrossfade() {
  Polyphonic = true;
  SetPortCounts(3, 1);
  SetPort(Input(0), "Amount", "Amt",
          "Crossfade amount between 0 and 1 . A value of 0.5 will output an even mix of the input signals .", 0, 1,
          0.5f, 0.001f, kNumber);
  SetPort(Input(1), "Input1", "X", "The first signal to be crossfaded", -128, 127, 0, 0.001f, kNumber);
  SetPort(Input(2), "Input2", "Y", "The second signal to be crossfaded", -128, 127, 0, 0.001f, kNumber);
  SetOutputPort(Output(0), "XFade Out", "Out", "Output is the crossfaded signal");
  SetTexts(*this, "Cross Fader", "XFade",
           "Output is the input signals crossfaded by the crossfade amount . A crossfade amount close to zero will "
           "output more of the X input , while the opposite is true for an amount closer to 1");
}

void TSPCrossfade::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPXFade>();
}

void TSPCrossfade::InputChanged(TSPChangeInfo&) { NonCriticalUpdate(); }

// ============================================================================
// Set delay
// ============================================================================

TSPSetDelay::TSPSetDelay() {
  Polyphonic = true;
  SetPortCounts(1, 1);
  SetPort(Input(0), "Input", "In", "Signal To be delayed", -1, 1, 0, 0.01f, kNumber);
  SetOutputPort(Output(0), "Set Delay Out", "Out", "The delayed sample");
  SetTexts(*this, "Set Delay", "SetDelay", "Delays a signal by a set number of samples");
}

void TSPSetDelay::DeclareStoredFields(TStoredFields& F) { F.Add("DelayLength", DelayLength, "1.63"); }

void TSPSetDelay::NonCriticalUpdate() { UpdateAllVoiceValues(*this); }

void TSPSetDelay::InputChanged(TSPChangeInfo& Info) {
  TDSPControl* e = Element(Info.Voice);
  if (!e) return;
  // Only port 0 carries a value; the element's Process copies Input to Output, so the change shows
  // at once.
  if (Info.Port == 0) e->FillInput(Info.Value);
  e->Process();
  NonCriticalUpdate();
}

TSPSetDelayOne::TSPSetDelayOne() { SetTexts(*this, "Set DelayOne", "Dly1Smp", "Delays a signal by one sample"); }

void TSPSetDelayOne::CreateVoiceElement(int Voice) {
  if (Voice < 0 || Voice >= kMaxVoices) return;
  Elements[Voice] = std::make_unique<TDSPSetDelayOne>();
}

void TSPSetDelayOne::ElementsCreated() {
  // Each voice element gets the stored delay length once the elements exist.
  for (int v = 0; v < VoiceCount; ++v)
    if (auto* e = static_cast<TDSPSetDelayOne*>(Element(v))) e->DelayLength = DelayLength;
}

void RegisterMixingProcessors(TProcessorFactory& Factory) {
  RegisterSmoothingProcessors(Factory);
  Factory.Register<TSPSetDelayOne>(91);
  Factory.Register<TSPCrossfade>(99);
  Factory.Register<TSPMixer>(100);
}

}  // namespace kestrel
