#pragma once
// Transposition by semitones, or by steps of a major key's scale.
#include <cstdint>

#include "processors/utility/utility_processor.h"

namespace kestrel {

// Semitone offset from Note to the note |Steps| scale notes above (Steps
// > 0) or below it in the major key of signature Key (-7..7, 0 = C major).
// Note itself is not counted, so a note outside the scale reaches the
// nearest scale note in that direction with one step.
int32_t DiatonicShift(int32_t Key, int32_t Steps, int32_t Note);

class TDSPDiatonicTune1 : public TDSPElement<TDSPDiatonicTune1> {
 public:
  void Process() override;
  virtual void SetTune(float V);
  virtual void SetKeySignature(float V);
  virtual void SetDiatonic(float V);
  virtual void SetFine(float V);

  bool Diatonic = false;
  int8_t KeyIndex = 0;
  float Fine = 0.0f;
  float Tune = 0.0f;
  float KeySignature = 0.0f;
  float DiatonicInput = 0.0f;
};

class TSPDiatonicTune1 : public TSPUtilityOf<TDSPDiatonicTune1> {
 public:
  TSPDiatonicTune1();
  void InputChanged(TSPChangeInfo& Info) override;
};

}  // namespace kestrel
