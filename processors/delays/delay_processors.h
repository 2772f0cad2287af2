/*
 * Declares TSPDelay, which holds the stored flags and does all port setup, input forwarding and
 * run selection. Its delay, comb and allpass subclasses supply only texts, ports and the element
 * factory NewElement. TSPCombFilter2Base is the one place that makes input 3 a damping amount, for
 * its two subclasses.
 */
#pragma once
// Delay-line processors: each creates, per voice, the element its stored
// Interpolated/Looped flags select, forwards static control inputs to the
// element's setters and picks the element's runs for the live ones.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/signal_processor.h"
#include "processors/delays/delay_elements.h"

namespace kestrel {

class TProcessorFactory;

class TSPDelay : public TSPAlwaysCritical {
 public:
  TSPDelay();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void AfterLink() override;
  void DesignLoaded() override;
  void DeclareStoredFields(TStoredFields& F) override;

  TDSPDelay* DelayElement(int Voice) const;

  // Interpolated selects the fractional element in the classes that offer both forms; only
  // TSPIntegerDelay's NewElement reads Looped. Both flags are stored and take effect when elements
  // are next created.
  bool Interpolated = false;
  bool Looped = false;
  // ElementsCreated hands these to every element's SetMaxLength and SetTimeUnit.
  int32_t MaxLengthMs = 2048;
  uint8_t TimeUnitMode = 0;

 protected:
  // CreateVoiceElement calls this once per voice. The element returned must derive from TDSPDelay,
  // because DelayElement casts to that type.
  virtual std::unique_ptr<TDSPDelay> NewElement() const = 0;
  // Input 3 is a damping amount (combs with damping) rather than a pitch.
  virtual bool DampsOnInput3() const { return false; }
  // Names, texts and the ports of the two- or three-input forms.
  void SetTexts(const char* NameText, const char* DescriptionText);
  // Inputs is 3, or 4 to add the damping port.
  void SetupFeedbackPorts(int Inputs);
  void SetupDelayPorts(bool Described);
};

class TSPCombFilter : public TSPDelay {
 public:
  TSPCombFilter();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPAllPassFilter : public TSPDelay {
 public:
  TSPAllPassFilter();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPCombFilterFrac : public TSPDelay {
 public:
  TSPCombFilterFrac();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPAllPassFilterFrac : public TSPDelay {
 public:
  TSPAllPassFilterFrac();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPIntegerDelay : public TSPDelay {
 public:
  TSPIntegerDelay();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPFractionalDelay : public TSPDelay {
 public:
  TSPFractionalDelay();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPAllPassFilter2 : public TSPDelay {
 public:
  TSPAllPassFilter2();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPAllPassFilter2Frac : public TSPDelay {
 public:
  TSPAllPassFilter2Frac();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

// Defines no NewElement, so only its two subclasses are instantiated.
class TSPCombFilter2Base : public TSPDelay {
 protected:
  bool DampsOnInput3() const override { return true; }
};

class TSPCombFilter2 : public TSPCombFilter2Base {
 public:
  TSPCombFilter2();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPCombFilter2Frac : public TSPCombFilter2Base {
 public:
  TSPCombFilter2Frac();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

// Keeps TSPIntegerDelay's ports but overrides NewElement, so the Looped and Interpolated flags
// have no effect here.
class TSPLoopDelay : public TSPIntegerDelay {
 public:
  TSPLoopDelay();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

class TSPFractionalLoopDelay : public TSPIntegerDelay {
 public:
  TSPFractionalLoopDelay();
 protected:
  std::unique_ptr<TDSPDelay> NewElement() const override;
};

void RegisterDelayLines(TProcessorFactory& Factory);

}  // namespace kestrel
