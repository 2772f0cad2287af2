/*
 * Holds the variable-input sum and product elements, their design-level processor and the constant
 * source. Each element keeps one value per input for value mode, one own zero-filled block per
 * input for input-buffer mode, and one pointer per input for the run lists. Unconnected pointers
 * read a neutral block: zeros for the sum, ones for the product. The first three pointers are
 * cached for dedicated routines bound when the count is exactly three. The processor sizes its
 * ports from the stored input count at load and pushes that count into every voice element, and
 * SetInputCount resets all pointers, so it must run before any input is connected.
 */
#include "processors/maths/multi_op.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "design/records.h"
#include "platform/messages.h"
#include "processors/maths/array_ops.h"

namespace kestrel {

// ---- TDSPMultiOp -----------------------------------------------------------

TDSPMultiOp::TDSPMultiOp() : Pointer0(ZeroBlock()), Pointer1(ZeroBlock()), Pointer2(ZeroBlock()) {}

void TDSPMultiOp::Allocate() {
  // Freeing first lets a repeated call replace blocks instead of stacking them. InputMem is sized
  // from InputBuffers, so InputBuffers must already have its final size.
  Deallocate();
  if (!Buffered) return;
  OutBufferMem.Allocate(Timing->PaddedBlockBytes);
  OutBuffer = OutBufferMem.Data();
  InputMem.resize(InputBuffers.size());
  for (size_t k = 0; k < InputMem.size(); ++k) {
    InputMem[k].Allocate(Timing->PaddedBlockBytes);
    InputBuffers[k] = InputMem[k].Data();
  }
}

void TDSPMultiOp::Deallocate() {
  if (Buffered) {
    OutBufferMem.Free();
    InputMem.clear();
  }
  ClearBufferPointers();
}

void TDSPMultiOp::ClearBufferPointers() {
  TDSPControl::ClearBufferPointers();
  std::fill(InputBuffers.begin(), InputBuffers.end(), nullptr);
}

void TDSPMultiOp::SetInputCount(int16_t N) {
  // Counts are clamped to 0..256, e.g. -3 becomes 0 and 300 becomes 256.
  N = std::clamp<int16_t>(N, 0, kMaxMultiInputs);
  // Order matters: the old blocks are freed before the vectors change size, InputBuffers is
  // resized before Allocate sizes InputMem from it, and the pointers are reset to the neutral
  // block before CachePointers reads them.
  Deallocate();
  InputCount = N;
  InputValues.assign(static_cast<size_t>(N), 0.0f);
  InputBuffers.assign(static_cast<size_t>(N), nullptr);
  ClearBufferPointers();
  Allocate();  // fresh blocks are zero-filled
  InputPointers.assign(static_cast<size_t>(N), NeutralBlock());
  CachePointers();
  // Exactly three inputs bind ProcessBuffer3 and ProcessSample3, which read only Pointer0 to
  // Pointer2. Any other count uses the loops over InputPointers.
  BindRoutines(N == 3);
}

void TDSPMultiOp::SetInputPointer(int Index, float* Buf) {
  // An out-of-range index or a null buffer is ignored, leaving the neutral block in place.
  if (Index < 0 || Index >= InputCount || !Buf) return;
  InputPointers[static_cast<size_t>(Index)] = Buf;
  CachePointers();
}

void TDSPMultiOp::CachePointers() {
  const float* neutral = NeutralBlock();
  // Slots past InputCount point at the neutral block, so every cached pointer stays readable.
  Pointer0 = InputCount > 0 ? InputPointers[0] : neutral;
  Pointer1 = InputCount > 1 ? InputPointers[1] : neutral;
  Pointer2 = InputCount > 2 ? InputPointers[2] : neutral;
}

// ---- sum and product -------------------------------------------------------

void TDSPMultiAdd::Process() {
  // With no inputs the sum is 0.
  float y = 0.0f;
  for (float v : InputValues) y += v;
  Output = y;
}

void TDSPMultiAdd::ProcessBuffer() {
  if (!OutBuffer) return;
  const int32_t n = Timing->BlockSize;
  // The block starts at zero and each input is added in place; e.g. inputs reading 1 and 2 give 0
  // + 1 + 2 = 3. Output keeps the last sample for the control path.
  std::fill(OutBuffer, OutBuffer + n, 0.0f);
  for (const float* p : InputPointers) ArrayAdd(OutBuffer, OutBuffer, p, n);
  Output = OutBuffer[n - 1];
}

void TDSPMultiAdd::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  float y = 0.0f;
  for (const float* p : InputPointers) y += p[i];
  Output = y;
  OutBuffer[i] = y;
}

void TDSPMultiAdd::ProcessInputBuffer() {
  if (!OutBuffer) return;
  const int32_t n = Timing->BlockSize;
  std::fill(OutBuffer, OutBuffer + n, 0.0f);
  // Input blocks are null when the element is unbuffered; null entries are skipped.
  for (const float* p : InputBuffers)
    if (p) ArrayAdd(OutBuffer, OutBuffer, p, n);
  Output = OutBuffer[n - 1];
}

void TDSPMultiAdd::ProcessBuffer3() {
  const int32_t n = Timing->BlockSize;
  // Two passes instead of a fill and three adds: pointer 0 plus pointer 1, then plus pointer 2.
  ArrayAdd(OutBuffer, Pointer0, Pointer1, n);
  ArrayAdd(OutBuffer, OutBuffer, Pointer2, n);
  Output = OutBuffer[n - 1];
}

void TDSPMultiAdd::ProcessSample3() {
  const int32_t i = CurrentSampleIndex;
  Output = Pointer0[i] + Pointer1[i] + Pointer2[i];
  OutBuffer[i] = Output;
}

// The base constructor must use ZeroBlock, because a virtual call during base construction never
// reaches this class's NeutralBlock. Here the cached pointers are moved to the ones block.
TDSPMultiMultiply::TDSPMultiMultiply() { Pointer0 = Pointer1 = Pointer2 = NeutralBlock(); }

void TDSPMultiMultiply::Process() {
  // With no inputs the product is 1.
  float y = 1.0f;
  for (float v : InputValues) y *= v;
  Output = y;
}

void TDSPMultiMultiply::ProcessBuffer() {
  if (!OutBuffer) return;
  const int32_t n = Timing->BlockSize;
  std::fill(OutBuffer, OutBuffer + n, 1.0f);
  for (const float* p : InputPointers) ArrayMultiply(OutBuffer, OutBuffer, p, n);
  Output = OutBuffer[n - 1];
}

void TDSPMultiMultiply::ProcessSample() {
  const int32_t i = CurrentSampleIndex;
  float y = 1.0f;
  for (const float* p : InputPointers) y *= p[i];
  Output = y;
  OutBuffer[i] = y;
}

void TDSPMultiMultiply::ProcessInputBuffer() {
  if (!OutBuffer) return;
  const int32_t n = Timing->BlockSize;
  if (InputBuffers.empty() || !InputBuffers[0]) {
    std::fill(OutBuffer, OutBuffer + n, 1.0f);
  } else {
    // The first block is copied rather than multiplied into a block of ones; the remaining blocks
    // are then multiplied in, skipping null ones.
    std::copy(InputBuffers[0], InputBuffers[0] + n, OutBuffer);
    for (size_t k = 1; k < InputBuffers.size(); ++k)
      if (InputBuffers[k]) ArrayMultiply(OutBuffer, OutBuffer, InputBuffers[k], n);
  }
  Output = OutBuffer[n - 1];
}

void TDSPMultiMultiply::ProcessBuffer3() {
  const int32_t n = Timing->BlockSize;
  ArrayMultiply(OutBuffer, Pointer0, Pointer1, n);
  ArrayMultiply(OutBuffer, OutBuffer, Pointer2, n);
  Output = OutBuffer[n - 1];
}

void TDSPMultiMultiply::ProcessSample3() {
  const int32_t i = CurrentSampleIndex;
  Output = Pointer0[i] * Pointer1[i] * Pointer2[i];
  OutBuffer[i] = Output;
}

// ---- TSPMultiOp ------------------------------------------------------------

TSPMultiOp::TSPMultiOp() {
  // A change on any input only re-evaluates the voice; the element's Recalculate is not called.
  RecalculateOnChange = false;
  SetPortCounts(2, 1);
  Input(0)->SetCaption("X1");
  Input(1)->SetCaption("X2");
}

void TSPMultiOp::DeclareStoredFields(TStoredFields& F) { F.Add("InputCount", StoredInputCount, "1.63"); }

void TSPMultiOp::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  if (Props.empty()) return;
  int16_t v;
  // The value is not range-checked here; DesignLoaded clamps it.
  std::memcpy(&v, Props[0].IntValue.data(), sizeof v);  // the low 16 bits, little-endian
  StoredInputCount = v;
}

void TSPMultiOp::SetInputPointer(float* Buf, int Port, int Voice) {
  auto* e = dynamic_cast<TDSPMultiOp*>(Element(Voice));
  if (!e) {
    ShowErrorMessage("Error connecting voice IO pointer(Multi-OP) : Voice not assigned .\r\nCaption : " + Caption);
    return;
  }
  // The port must lie within the element's current input count, so SetInputCount must already have
  // run for this voice.
  if (Port < 0 || Port >= e->InputCount) {
    ShowErrorMessage("Error connecting voice IO pointer (Multi-0P) : IPX not found .\r\nCaption : " + Caption);
    return;
  }
  e->SetInputPointer(Port, Buf);
}

void TSPMultiOp::ApplyInputCount() {
  // Every voice element gets the port count InputCount; DesignLoaded first makes it match the
  // stored count.
  for (auto& e : Elements)
    if (auto* m = dynamic_cast<TDSPMultiOp*>(e.get())) m->SetInputCount(InputCount);
}

void TSPMultiOp::ElementsCreated() { ApplyInputCount(); }

void TSPMultiOp::DesignLoaded() {
  StoredInputCount = std::clamp<int16_t>(StoredInputCount, 0, kMaxMultiInputs);
  while (InputCount > StoredInputCount) RemoveInputPort(InputCount - 1);
  while (InputCount < StoredInputCount) {
    auto p = std::make_unique<TSPIOPort>();
    const int n = InputCount + 1;
    p->IsInput = true;
    p->SetCaption("X" + std::to_string(n));
    p->Hint = AddedInputHint();
    p->MinValue = -32.0f;
    p->MaxValue = 32.0f;
    p->DefaultValue = 0.0f;
    p->Step = 0.1f;
    p->Digits = 8;
    Inputs.push_back(std::move(p));
    // InputCount follows the port list size, which ends the loop.
    InputCount = static_cast<int16_t>(Inputs.size());
  }
  ApplyInputCount();
}

void TSPMultiOp::PullInputValues(TSPValueRequest& Req) {
  auto* e = dynamic_cast<TDSPMultiOp*>(Element(ElementIndexFor(Req.Voice)));
  if (!e) return;
  for (const auto& r : Readers) {
    // Readers of inputs outside the element's count are skipped; each remaining reader's value
    // lands in its input's slot.
    if (r.InputIndex < 0 || r.InputIndex >= e->InputCount) continue;
    TSPValueRequest sub;
    sub.Voice = Req.Voice;
    sub.Port = r.SourcePort;
    r.Source->GetOutputValue(sub);
    e->InputValues[static_cast<size_t>(r.InputIndex)] = sub.Value;
  }
}

TSPMultiAdd::TSPMultiAdd() {
  SetTexts("MultiAdd", "+",
           "All input values are added together and the output value is the result . (Disconnected inputs are "
           "counted as 0)");
}

TSPMultiMultiply::TSPMultiMultiply() {
  SetTexts("MultiMultiply", "*",
           "All input values are multiplied together and the output value is the product . (Disconnected inputs are "
           "counted as 1)");
}

// ---- TSPConstant -----------------------------------------------------------

TSPConstant::TSPConstant() {
  // The constant has no voice elements; its single output block is filled directly.
  UsesElements = false;
  SetPortCounts(0, 1);
  Name = "Constant";
  Caption = "1";
  Description = "Output is a constant value set in the properties";
}

void TSPConstant::DeclareStoredFields(TStoredFields& F) { F.Add("ConstantValue", ConstantValue, "1.63"); }

void TSPConstant::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  // The old format stores a double, narrowed here to float.
  if (!Props.empty()) ConstantValue = static_cast<float>(Props[0].DoubleValue);
}

void TSPConstant::NonCriticalUpdate() {
  // The whole padded length is filled, not only BlockSize; a missing block is skipped, but the
  // value is still propagated.
  if (float* b = OwnBlock1.Data()) std::fill(b, b + Timing->PaddedBlock, ConstantValue);
  ChangeInfo.Value = ConstantValue;
  PropagateChangeAllVoices(ChangeInfo, 0);
}

void TSPConstant::DesignLoaded() {
  // Shortest text that reads back as the same float, always with ".".
  char text[32];
  // std::to_chars without a precision gives the shortest text that reads back as the same float,
  // e.g. 1.5f gives "1.5"; the text is not null-terminated, so the string is built from the range.
  const auto r = std::to_chars(text, text + sizeof text, ConstantValue);
  SetCaption(std::string(text, r.ptr));
}

}  // namespace kestrel
