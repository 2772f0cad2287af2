/*
 * Gives the clipper element an extra padded block for its lower limit when it runs buffered, and
 * releases it with the element. Allocate binds OperandABuffer to that block, and
 * ClearBufferPointers and Deallocate undo this. The clipper processor maps MIN and MAX to the two
 * operands. The quantizer resets both operands when their inputs are released.
 */
#include "processors/utility/limits.h"

namespace kestrel {

// The clipper owns four blocks: signal, lower limit, upper limit, output.
void TDSPClipper::Allocate() {
  TDSPMathControlTwoOperands::Allocate();
  // An unbuffered element only needs the base allocation.
  if (!Buffered) return;
  LowerMem.Allocate(Timing->PaddedBlockBytes);
  OperandABuffer = LowerMem.Data();
}

// The clipper's own block is freed before the base release, the reverse of Allocate's order.
void TDSPClipper::Deallocate() {
  LowerMem.Free();
  TDSPMathControlTwoOperands::Deallocate();
}

void TDSPClipper::ClearBufferPointers() {
  TDSPMathControlTwoOperands::ClearBufferPointers();
  // OperandABuffer points into LowerMem, so it is cleared together with the base pointers.
  OperandABuffer = nullptr;
}

TSPClipper::TSPClipper() {
  SetTexts("Clipper", "Clip", "Outputs the input signal clipped to a maximum of MAX and a minimum of MIN");
  SetPortCounts(3, 1);
  ApplyPortSetup(Input(0), {"Input", "In", "Input signal to be clipped", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(1), {"Minimum Value", "MIN", "Minimum Value input signal can reach before being clipped", -6, 0, -1, 0.1f, 8});
  ApplyPortSetup(Input(2), {"Maximum Value", "MAX", "Maximum value input can reach before being clipped", 0, 6, 1, 0.1f, 8});
  ApplyPortSetup(Output(0), {"Clip Out", "Out", "Output is the clipped signal", -32, 32, 0, 0.1f, 8});
}

// MIN becomes operand A and MAX operand B; each takes the first sample of its buffer.
void TSPClipper::InputChanged(TSPChangeInfo& Info) {
  if (TDSPClipper* e = VoiceElement(Info.Voice)) {
    switch (Info.Port) {
      case 0: e->Input = FirstSample(e, 0); break;
      case 1: e->SetOperandA(FirstSample(e, 1)); break;
      case 2: e->SetOperandB(FirstSample(e, 2)); break;
      default: break;
    }
  }
  NonCriticalUpdate();
}

TSPQuantize::TSPQuantize() {
  SetTexts("Quantizer", "Quantize",
           "Output is the input signal quantized to resolution . Values are rounded toward the nearest value that is "
           "equally divisible by resolution.");
  SetPortCounts(2, 1);
  ApplyPortSetup(Input(0), {"Input", "In", "Input signal to be quantized", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(1), {"Resolution", "Resolution",
                           "Resolution to which the input signal will be quantized - Value must be greater than zero",
                           0.1f, 5, 0.1f, 0.01f, 8});
  ApplyPortSetup(Output(0), {"Quantize Out", "Out", "Output is the quantized signal", -32, 32, 0, 0.1f, 8});
}

// Walks every element slot, not just VoiceCount, skipping empty ones. A released signal or
// resolution fills its operand with 0.
void TSPQuantize::InputReleased(int Index) {
  TSignalProcessor::InputReleased(Index);
  for (auto& p : Elements) {
    auto* e = static_cast<TDSPQuantize*>(p.get());
    if (!e) continue;
    if (Index == 0) e->FillOperandA(0.0f);
    if (Index == 1) e->FillOperandB(0.0f);  // the guard makes it 0.0001
  }
}

}  // namespace kestrel
