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
