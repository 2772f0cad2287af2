#pragma once
// Shared base of the utility processors: port texts and the control-rate
// path (the element's block run, then the news for every consumer).
#include "engine/signal_processor.h"

namespace kestrel {

struct TPortSetup {
  const char* Name;
  const char* Caption;
  const char* Hint;
  float Min, Max, Default, Step;
  int16_t Display;
};

void ApplyPortSetup(TSPIOPort* Port, const TPortSetup& Setup);

class TSPUtility : public TSignalProcessor {
 public:
  // Not in a run list: every voice's element runs its block once and the
  // new value (the block's first sample) travels to the consumers.
  void NonCriticalUpdate() override;

 protected:
  void SetTexts(const char* NameText, const char* CaptionText, const char* DescriptionText);
  // First sample of the block linked to input Port of the voice's element.
  static float FirstSample(const TDSPControl* E, int Port) { return E->InputPtr[Port][0]; }
};

template <class Element, class Base = TSPUtility>
class TSPUtilityOf : public Base {
 public:
  void CreateVoiceElement(int V) override { this->Elements[V] = std::make_unique<Element>(); }
  Element* VoiceElement(int V) const { return static_cast<Element*>(this->Element(V)); }
};

}  // namespace kestrel
