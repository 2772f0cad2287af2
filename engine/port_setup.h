#pragma once
// Helpers processor constructors use to give their ports and themselves
// their texts and ranges in one line each.
#include <memory>
#include <string>

#include "engine/signal_processor.h"

namespace kestrel {

// Digits holds the display type of the port's value.
inline void SetPort(TSPIOPort* P, const char* Name, const char* Label, const std::string& Hint, float Min, float Max,
                    float Default, float Step, int16_t Type) {
  if (!P) return;
  P->SetName(Name);
  P->SetCaption(Label);
  P->Hint = Hint;
  P->MinValue = Min;
  P->MaxValue = Max;
  P->DefaultValue = Default;
  P->Step = Step;
  P->Digits = Type;
}

// Texts only; the range keeps what the port has.
inline void SetPortTexts(TSPIOPort* P, const char* Name, const char* Label, const char* Hint) {
  if (!P) return;
  P->SetName(Name);
  P->SetCaption(Label);
  P->Hint = Hint;
}

inline void SetOutputPort(TSPIOPort* P, const char* Name, const char* Label, const char* Hint) {
  SetPortTexts(P, Name, Label, Hint);
}

inline void SetTexts(TSPBAse& P, const char* Name, const char* Caption, const char* Description) {
  P.Name = Name;
  P.SetCaption(Caption);
  P.Description = Description;
}

}  // namespace kestrel

namespace kestrel {

// Brings a processor's inputs to Count ports: surplus ports leave from the
// end (disconnected on their sources), new ones are appended with the
// engine's port defaults. Connections stay on their port indices.
inline void ResizeInputs(TSignalProcessor& P, int Count) {
  while (P.InputCount > Count && P.RemoveInputPort(P.InputCount - 1)) {
  }
  while (P.InputCount < Count) {
    auto port = std::make_unique<TSPIOPort>();
    port->IsInput = true;
    port->Caption = "I";
    P.Inputs.push_back(std::move(port));
    P.InputCount = static_cast<int16_t>(P.Inputs.size());
  }
}

}  // namespace kestrel

namespace kestrel {

// Inputs after the first Fixed ones in groups of three, one group for each
// straight section of a shape a design draws: start level A (0..1, default
// 0), end level B (0..1, default 1) and length T (2..8192, step 2). Brings
// the inputs to Fixed + 3 x Sections; new ports get those ranges, the ports
// that stay keep theirs. Labels are the caller's.
inline void ResizeSectionInputs(TSignalProcessor& P, int Fixed, int Sections) {
  const int before = P.InputCount;
  ResizeInputs(P, Fixed + 3 * Sections);
  for (int k = before > Fixed ? before : Fixed; k < P.InputCount; ++k) {
    TSPIOPort* port = P.Input(k);
    switch ((k - Fixed) % 3) {
      case 0: SetPort(port, "", "", "", 0, 1, 0, 0.001f, 8); break;
      case 1: SetPort(port, "", "", "", 0, 1, 1, 0.001f, 8); break;
      default: SetPort(port, "", "", "", 2, 8192, 0, 2, 8); break;
    }
  }
}

// Labels Count section groups from group First on as A<n>, B<n>, T<n> with
// Infix before the number (n counted from 0) and clears their hints.
inline void LabelSectionInputs(TSignalProcessor& P, int Fixed, int First, int Count, const std::string& Infix) {
  static constexpr const char* kLetters[] = {"A", "B", "T"};
  for (int n = 0; n < Count; ++n)
    for (int c = 0; c < 3; ++c)
      SetPortTexts(P.Input(Fixed + 3 * (First + n) + c), "", (kLetters[c] + Infix + std::to_string(n)).c_str(), "");
}

}  // namespace kestrel
