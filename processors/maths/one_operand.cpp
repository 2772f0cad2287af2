/*
 * Constructors for the one-operand maths processors. Each constructor gives its processor three
 * texts through SetTexts. Some then adjust the first output port's name and hint, or the first
 * input port's hint. The two file-local helpers look the port up at index 0 and leave a processor
 * without that port untouched.
 */
#include "processors/maths/one_operand.h"

namespace kestrel {

namespace {
// Writes only the texts it is given. A null PortName keeps the output's current name and a null
// Hint keeps its current hint. The ArcSine, Log10, Ln, Exp, Abs, Invert, Round and both
// UnDenormalize constructors rely on this when they pass no name.
void OutputTexts(TSPBAse& P, const char* PortName, const char* Hint) {
  if (TSPIOPort* o = P.Output(0)) {
    if (PortName) o->SetName(PortName);
    if (Hint) o->Hint = Hint;
  }
}
// Sets the hint of input 0 when that port exists; every caller in this file passes literal text.
void InputHint(TSPBAse& P, const char* Hint) {
  if (TSPIOPort* i = P.Input(0)) i->Hint = Hint;
}
}  // namespace

// SquareRoot, like Sine, ArcTan and every constructor from Wrap to RadToGrad, sets only the three
// texts and leaves port texts as the base gives them.
TSPSquareRoot::TSPSquareRoot() { SetTexts("SquareRoot", "Sqrt(X)", "The output value is the square root of the input value"); }
TSPSine::TSPSine() { SetTexts("Sin", "Sin", "The output value is the sine of the input value"); }
TSPCosine::TSPCosine() {
  SetTexts("Cosin", "Cos(X)", "The output value is the cosine of the input value");
  // Runs after SetTexts, so the output name and hint it writes are the last ones set in this
  // constructor.
  OutputTexts(*this, "Cosine", "The output value is the cosine of the input value");
}
TSPTan::TSPTan() {
  SetTexts("Tan", "Tan(X)", "Output is the input signal value applied to the Tan function");
  OutputTexts(*this, "Tangent", "The output value is the tangent of the input value");
}
TSPCotan::TSPCotan() {
  SetTexts("Cotan", "Cotan", "The output value is the cotangent of the input value . ( cotangent(X) = 1 / Tan(X) )");
  OutputTexts(*this, "Co-Tangent", "The cotangent of the input value");
}
TSPArctan::TSPArctan() { SetTexts("ArcTan", "ArcTan", "The output value is the Arc-tangent of the input value"); }
TSPArcSine::TSPArcSine() {
  SetTexts("ArcSin", "Arcsine(X)", "The output value is the \"Arcsine\" of the input value . Arcsine is inverse sine ");
  OutputTexts(*this, nullptr, "Arcsine(X)");
}
TSPArcCos::TSPArcCos() {
  SetTexts("ArcCos", "Arccos(X)", "The output value is the Arc-Cosine of the input value");
  OutputTexts(*this, "Arccosine of X", "ArcCos(X)");
}
TSPLog2::TSPLog2() {
  SetTexts("Log2", "Log2", "The output value is the Log Base 2 of the input value ");
  OutputTexts(*this, "Log2", "The log2 of the input value");
}
TSPLog10::TSPLog10() {
  SetTexts("Log10", "Log10(X)", "The output value is the Log Base 10 of the input value ");
  OutputTexts(*this, nullptr, "The log10 of the input value");
}
TSPLn::TSPLn() {
  SetTexts("Ln", "Ln(X)", "The output value is the natural log of the input value ");
  OutputTexts(*this, nullptr, "The ln of the input value");
}
TSPExp::TSPExp() {
  SetTexts("Exp", "Exp(X)", "The output value is the exponential of the input value ");
  OutputTexts(*this, nullptr, "The exponential of the input value");
}
TSPSquare::TSPSquare() {
  SetTexts("Square", "Sqr(X)", "The output value is the square of the input value . (Output = input * input)");
  // The formula in the description and the X*X hint both match TDSPSquare's Eval of A * A.
  OutputTexts(*this, "Square Of X", "X*X");
}
TSPAbs::TSPAbs() {
  SetTexts("Abs", "Abs(X)",
           "The output value is the absolute value of X . The absolute value of a number is the number without its "
           "sign , therefore the number is always positive . For example (abs(-2)=2 and abs(2)=2) ");
  OutputTexts(*this, nullptr, "Abs(X)");
}
TSPSign::TSPSign() {
  SetTexts("Sign", "Sign(X)",
           "The output value is the sign of the input value . If the input is less than zero then the result is -1 , "
           "otherwise the result 1");
  OutputTexts(*this, "Sign", "The output value is the sign of the input value");
}
TSPInvert::TSPInvert() {
  SetTexts("Invert", "Invert", "The output value is the inverse of the input value ");
  InputHint(*this, "Input signal to be inverted");
  // The caption goes through SetCaption, separately from the name. The OutputTexts call below
  // passes no name, so the output keeps its name and gains only the hint.
  if (TSPIOPort* o = Output(0)) o->SetCaption("Inv");
  OutputTexts(*this, nullptr, "The inverse of the input value");
}
TSPRound::TSPRound() {
  SetTexts("Round", "round(X)", "The output value is the input value rounded to the closest whole number");
  OutputTexts(*this, nullptr, "round");
}
TSPFloor::TSPFloor() {
  SetTexts("Floor", "Floor(X)",
           "The output value is the floor of the input value . Floor is the value rounded towards zero .(Floor(1.2) = "
           "1 , Floor(-1.2) = -1)");
  // The Floor texts describe rounding towards zero, which is what the std::trunc in TDSPFloor
  // does.
  OutputTexts(*this, "Floor Of X", "Floor(X)");
}
TSPCeil::TSPCeil() {
  SetTexts("Ceil", "Ceil(X)", "The output value is the Ceil of the input value . Ceil is the value rounded away from zero ");
  OutputTexts(*this, "Ceil Of X", "Ceil(X)");
}
TSPFrac::TSPFrac() {
  SetTexts("Frac", "Frac(X)", "The output value is the fractional part of the input value . ");
  OutputTexts(*this, "Frac Out", "Frac(X)");
}
TSPWrap::TSPWrap() { SetTexts("Wrap", "Wrap", ""); }
TSPPhase::TSPPhase() { SetTexts("Phase", "Phase", ""); }
TSPParabolicSine::TSPParabolicSine() { SetTexts("ParabolicSine", "ParabolicSine", ""); }
TSP4ThOrderSine::TSP4ThOrderSine() { SetTexts("Sin4th", "Sin4th", ""); }
TSP6ThOrderSine::TSP6ThOrderSine() { SetTexts("Sin6th", "Sin6th", ""); }
TSP8ThOrderSine::TSP8ThOrderSine() { SetTexts("Sin8th", "Sin8th", ""); }
TSPCycleToRad::TSPCycleToRad() { SetTexts("CycleToRad", "CycleToRad", ""); }
// Named like its five sibling conversions.
TSPDegToRad::TSPDegToRad() { SetTexts("DegToRad", "DegToRad", ""); }
TSPGradToRad::TSPGradToRad() { SetTexts("GradToRad", "GradToRad", ""); }
TSPRadToCycle::TSPRadToCycle() { SetTexts("RadToCycle", "RadToCycle", ""); }
TSPRadToDeg::TSPRadToDeg() { SetTexts("RadToDeg", "RadToDeg", ""); }
TSPRadToGrad::TSPRadToGrad() { SetTexts("RadToGrad", "RadToGrad", ""); }
TSPUnDenormalize::TSPUnDenormalize() {
  SetTexts("Undenormalize", "Undenormal(X)",
           "Undenormalizes a signal by detecting denormals and making them equal to zero if found .");
  // Both denormal processors give their input and output the same hints; only their SetTexts
  // strings differ.
  InputHint(*this, "Signal to be undenormailzed");
  OutputTexts(*this, nullptr, "The undenormalized signal");
}
TSPUnDenormalize2::TSPUnDenormalize2() {
  SetTexts("", "Undenormal2(X)", "Undenormalizes a signal by adding a minute amount of noise to a signal");
  InputHint(*this, "Signal to be undenormailzed");
  OutputTexts(*this, nullptr, "The undenormalized signal");
}

}  // namespace kestrel
