/*
 * DiatonicShift turns a step count into a semitone offset by walking the major scale of a key
 * signature. The tuner element adds either that shift or a plain semitone Tune to its pitch input,
 * plus Fine. Its setters keep derived state, KeyIndex and the Diatonic flag, in step with the raw
 * port values. The processor sends each port change to the matching setter.
 */
#include "processors/utility/diatonic.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/numeric.h"

namespace kestrel {

namespace {

// Root pitch class of the major key with Key sharps (negative: flats).
int32_t KeyRoot(int32_t Key) {
  static constexpr int32_t kRoots[15] = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
  // Keys outside -7..7 fall back to root 0.
  return Key >= -7 && Key <= 7 ? kRoots[Key + 7] : 0;
}

bool InScale(int32_t Root, int64_t Note) {
  static constexpr bool kMajor[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
  // The double modulo keeps the pitch class in 0..11 for notes below Root. For example, Note -1
  // and Root 0 give -1 % 12 = -1, then 11.
  const int64_t pc = ((Note - Root) % 12 + 12) % 12;
  return kMajor[pc];
}

}  // namespace

int32_t DiatonicShift(int32_t Key, int32_t Steps, int32_t Note) {
  // Zero steps gives no shift, even for a note outside the scale.
  if (Steps == 0) return 0;
  const int32_t root = KeyRoot(Key);
  const int64_t dir = Steps > 0 ? 1 : -1;
  // Seven scale notes per octave: whole octaves first, so any step count
  // costs at most one octave's walk.
  const int64_t steps = std::llabs(static_cast<int64_t>(Steps));
  // Taking (steps-1)/7 octaves leaves 1..7 steps for the walk, never 0. For example, Steps 7 walks
  // 7 notes, Steps 9 takes 1 octave and walks 2, and Steps -9 walks 2 scale notes down and then
  // subtracts 12.
  const int64_t octaves = (steps - 1) / 7;
  int64_t remaining = steps - octaves * 7;
  int64_t n = Note;
  // The loop ends because every octave holds scale notes. n is 64-bit so the walk cannot overflow
  // near the int32 limits.
  while (remaining > 0) {
    n += dir;
    if (InScale(root, n)) --remaining;
  }
  // The clamp brings the 64-bit offset back into int32; very large step counts would otherwise
  // wrap.
  const int64_t offset = n - Note + dir * 12 * octaves;
  return static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
}

void TDSPDiatonicTune1::Process() {
  if (!Diatonic) {
    Output = Input + Tune + Fine;
    return;
  }
  // Tune is rounded to a step count and Input to a note only for the scale lookup. The shift is
  // then added to the unrounded Input, so 60.3 keeps its 0.3 offset.
  const int32_t d = DiatonicShift(KeyIndex, RoundInt(Tune), RoundInt(Input));
  Output = static_cast<float>(d) + Input + Fine;
}

void TDSPDiatonicTune1::SetTune(float V) {
  if (V != Tune) Tune = V;
}

void TDSPDiatonicTune1::SetKeySignature(float V) {
  // The check runs against the unclamped value. KeyIndex uses the rounded clamped value; for
  // example, 2.6 gives key 3.
  if (V == KeySignature) return;
  ClampSingle(V, -7.0f, 7.0f);
  KeySignature = V;
  const int32_t k = RoundInt(V);
  KeyIndex = static_cast<int8_t>(k >= -7 && k <= 7 ? k : 0);  // NaN keeps C
}

void TDSPDiatonicTune1::SetDiatonic(float V) {
  if (V == DiatonicInput) return;
  DiatonicInput = V;
  // Only positive values select diatonic mode; zero and negatives give plain semitone tuning.
  Diatonic = V > 0.0f;
}

void TDSPDiatonicTune1::SetFine(float V) {
  if (V != Fine) Fine = V;
}

TSPDiatonicTune1::TSPDiatonicTune1() {
  SetTexts("Diatonic Tune", "Tune", "Outputs the input signal tuned by \"Tune\" semi-tones and \"Fine\" Cents");
  SetPortCounts(5, 1);
  ApplyPortSetup(Input(0), {"Input", "In", "Input pitch/signal to be tuned", -1024, 1024, 0, 1, 8});
  ApplyPortSetup(Input(1), {"Tune Amount", "Tune", "Number of semi-tones to tune the input by", -36, 36, 0, 1, 25});
  ApplyPortSetup(Input(2), {"Key Signature", "KeySig",
                           "Key Signature to use when tuning diatonically - (-7..7) 0 = C Major", -7, 7, 0, 0, 44});
  ApplyPortSetup(Input(3), {"Diatonic", "Diatonic",
                           "A value of zero will set normal tuning on , and a value greater than zero will set "
                           "diatonic tuning mode on",
                           0, 1, 1, 1, 11});
  ApplyPortSetup(Input(4), {"FineTune Amount", "Fine", "Number of cents(1/100 semi-tone) to tune the input by", -1, 1, 0, 1, 26});
  ApplyPortSetup(Output(0), {"Tuner Output", "Out",
                            "Output is the tuned input signal , if the diatonic input value is positive , then the "
                            "output will be the input tuned diatonically",
                            -32, 32, 0, 0.1f, 8});
}

void TSPDiatonicTune1::InputChanged(TSPChangeInfo& Info) {
  if (TDSPDiatonicTune1* e = VoiceElement(Info.Voice)) {
    switch (Info.Port) {
      // The signal port reads the first sample of its buffer rather than Info.Value. The other
      // ports pass the change value to their setters.
      case 0: e->Input = FirstSample(e, 0); break;
      case 1: e->SetTune(Info.Value); break;
      case 2: e->SetKeySignature(Info.Value); break;
      case 3: e->SetDiatonic(Info.Value); break;
      case 4: e->SetFine(Info.Value); break;
      default: break;
    }
  }
  NonCriticalUpdate();
}

}  // namespace kestrel
