/*
 * Implements the buffer setup of the maths element bases and the control-rate path of the maths
 * processors. Elements reuse their own input block as operand A's buffer, and two-operand elements
 * allocate a separate padded block for operand B only when buffered. Outside the run lists, a
 * processor evaluates a voice by calling its element's sample procedure, fills the whole output
 * block with the result and propagates the value. An input change can first call the element's
 * Recalculate. Operand values are pulled from the readers of inputs 0 and 1.
 */
#include "processors/maths/math_control.h"

namespace kestrel {

// ---- elements --------------------------------------------------------------

void TDSPMathControlOneOperand::Allocate() {
  TDSPControl::Allocate();
  // The own input block doubles as operand A's buffer.
  OperandABuffer = InBuffer;
}

void TDSPMathControlOneOperand::ClearBufferPointers() {
  TDSPControl::ClearBufferPointers();
  OperandABuffer = nullptr;
}

void TDSPMathControlTwoOperands::Allocate() {
  TDSPMathControlOneOperand::Allocate();
  // Unbuffered elements get no operand B block, so OperandBBuffer stays null and the two-operand
  // ProcessInputBuffer skips its run.
  if (!Buffered) return;
  OperandBMem.Allocate(Timing->PaddedBlockBytes);
  OperandBBuffer = OperandBMem.Data();
}

void TDSPMathControlTwoOperands::Deallocate() {
  OperandBMem.Free();
  TDSPMathControlOneOperand::Deallocate();
}

void TDSPMathControlTwoOperands::ClearBufferPointers() {
  TDSPMathControlOneOperand::ClearBufferPointers();
  OperandBBuffer = nullptr;
}

// ---- processors ------------------------------------------------------------

void TSPMathProcessor::SetTexts(const char* NameText, const char* CaptionText, const char* DescriptionText) {
  Name = NameText;
  SetCaption(CaptionText);
  Description = DescriptionText;
}

void TSPMathProcessor::EvaluateVoice(int Voice) {
  TDSPControl* e = Element(Voice);
  // An element without an output block is skipped, since FillBuffer writes the whole block.
  if (!e || !e->OutBuffer) return;
  e->SampleProc();
  e->FillBuffer(e->OutBuffer, e->Output);
  ChangeInfo.Voice = static_cast<int8_t>(Voice);
  ChangeInfo.Value = e->Output;
  PropagateChange(ChangeInfo, 0);
}

void TSPMathProcessor::NonCriticalUpdate() {
  // Only an active processor outside the run lists evaluates here, refreshing every voice in turn.
  if (InRunList || !Active) return;
  for (int v = 0; v < VoiceCount; ++v) EvaluateVoice(v);
}

void TSPMathProcessor::InputChanged(TSPChangeInfo& Info) {
  if (!Active) return;
  TDSPControl* e = Element(Info.Voice);
  if (!e) return;
  // A control change restarts a phase even when the element runs at audio
  // rate; the run list then computes the block itself.
  if (RecalculateOnChange) e->Recalculate();
  if (!InRunList) EvaluateVoice(Info.Voice);
}

void TSPMathProcessor::PullInputValues(TSPValueRequest& Req) {
  // A non-maths element falls back to the base pull. Operands are written directly rather than
  // through SetOperandA, so no Recalculate runs here.
  auto* e = dynamic_cast<TDSPMathControlOneOperand*>(Element(ElementIndexFor(Req.Voice)));
  if (!e) return TSignalProcessor::PullInputValues(Req);
  auto* two = dynamic_cast<TDSPMathControlTwoOperands*>(e);
  for (const auto& r : Readers) {
    TSPValueRequest sub;
    sub.Voice = Req.Voice;
    sub.Port = r.SourcePort;
    if (r.InputIndex == 0) {
      r.Source->GetOutputValue(sub);
      e->OperandA = sub.Value;
    } else if (r.InputIndex == 1 && two) {
      r.Source->GetOutputValue(sub);
      two->OperandB = sub.Value;
    }
  }
}

namespace {
void Label(TSPIOPort* P, const char* Caption) {
  if (!P) return;
  P->SetCaption(Caption);
  P->Name.clear();
  P->Hint.clear();
}
}  // namespace

TSPMathOneOperand::TSPMathOneOperand() {
  SetPortCounts(1, 1);
  Label(Input(0), "X");
  Label(Output(0), "O");
}

TSPMathTwoOperands::TSPMathTwoOperands() {
  SetPortCounts(2, 1);
  Label(Input(0), "X");
  Label(Input(1), "Y");
  Label(Output(0), "O");
}

}  // namespace kestrel
