/*
 * Constructors for the two-operand maths processors. Each sets its three texts with SetTexts, and
 * some then label individual ports. PortTexts receives the port pointer itself, so the caller
 * picks the input or output. It skips a null port and any null text.
 */
#include "processors/maths/two_operand.h"

namespace kestrel {

namespace {
void PortTexts(TSPIOPort* P, const char* Caption, const char* Hint) {
  if (!P) return;
  if (Caption) P->SetCaption(Caption);
  if (Hint) P->Hint = Hint;
}
}  // namespace

TSPMultiply2::TSPMultiply2() {
  SetTexts("Mul2", "Mul2",
           "Multiplies the input values . Disconnected inputs are counted as 1 . The output is the product of the "
           "inputs .");
}
TSPAdd2::TSPAdd2() {
  SetTexts("Add2", "Add2",
           "Adds the input values . Disconnected inputs are counted as 0 . The output is the sum of the inputs .");
}
TSPSubtract::TSPSubtract() {
  SetTexts("Sub2", "Sub2", "The second input value is subtracted from the first input value and the output is the result.");
}
// Subtract2 repeats Subtract's first two texts and differs only in its description.
TSPSubtract2::TSPSubtract2() {
  SetTexts("Sub2", "Sub2",
           "Subtracts the signal at the second input from the signal at the first input . The difference is passed "
           "to the output .");
}
TSPDivide::TSPDivide() {
  SetTexts("FDiv", "FDiv",
           "The first input value is divided by the second input value and the output is the quotient of the division");
  PortTexts(Input(0), nullptr, "Dividend");
  // This hint states the zero-divisor rule that TDSPDivide's Eval and Recalculate both carry out.
  PortTexts(Input(1), nullptr, "Divisor ( a divisor of zero gives zero )");
  PortTexts(Output(0), nullptr, "Quotient");
}
TSPMin::TSPMin() { SetTexts("Min", "Min", ""); }
TSPMax::TSPMax() { SetTexts("Max", "Max", ""); }
TSPPower::TSPPower() {
  SetTexts("Power", "X^Y", "Raises the value of the signal at X to the power of the value of the signal at Y");
  // Power sets captions B and E on its inputs, not names; its output keeps the texts its base
  // gives it.
  PortTexts(Input(0), "B", "Base");
  PortTexts(Input(1), "E", "Exponent");
}
TSPLogN::TSPLogN() {
  SetTexts("LogN", "LogN", "The output value is the Log Base N of the input value .");
  // Only input 1 and the output are labelled. Input 0, whose logarithm is taken, keeps its base
  // texts.
  PortTexts(Input(1), "N", "Log Base N");
  PortTexts(Output(0), nullptr, "The log base N of the input value");
}
TSPSampleAndHold::TSPSampleAndHold() { SetTexts("SampleAndHold", "SampleAndHold", ""); }
TSPFMop::TSPFMop() { SetTexts("FMOperator", "", ""); }
TSPFMSineop::TSPFMSineop() { SetTexts("FMSinOperator", "FMSinOperator", ""); }
TSPFMop6ThOrder::TSPFMop6ThOrder() { SetTexts("FMOp6thOrder", "FMOp6thOrder", ""); }

}  // namespace kestrel
