/*
 * Gives the pitch-to-frequency and frequency-to-pitch utilities their port ranges and texts. On a
 * change to port 0, the first sample of that port's buffer is copied into the element's Input, and
 * a non-critical update is requested.
 */
#include "processors/utility/conversions.h"

namespace kestrel {

TSPPitchToFrequency::TSPPitchToFrequency() {
  SetTexts("PitchToFreq", "PitchToFreq", "Converts a midi pitch to a frequency");
  SetPortCounts(1, 1);
  ApplyPortSetup(Input(0), {"Pitch Input", "Pitch", "Pitch to be converted to a frequency", 0, 127, 48, 1, 29});
  ApplyPortSetup(Output(0), {"Pitch To Frequency Out", "Out", "The frequency in hertz of the midi pitch input", -32, 32, 0, 0.1f, 8});
}

void TSPPitchToFrequency::InputChanged(TSPChangeInfo& Info) {
  // A missing element or another port skips the copy, but NonCriticalUpdate still runs.
  if (auto* e = VoiceElement(Info.Voice); e && Info.Port == 0) e->Input = FirstSample(e, 0);
  NonCriticalUpdate();
}

TSPFrequencyToPitch::TSPFrequencyToPitch() {
  SetTexts("FreqToPitch", "FreqToPitch", "Outputs the midi pitch of the input frequency");
  SetPortCounts(1, 1);
  ApplyPortSetup(Input(0), {"Frequency Input", "Frq", "Frequency value to be converted", 0, 22050, 440, 1, 8});
  ApplyPortSetup(Output(0), {"Frequency To Pitch Out", "Out", "Output is the midi pitch of the input frequency", -32, 32, 0, 0.1f, 8});
}

void TSPFrequencyToPitch::InputChanged(TSPChangeInfo& Info) {
  // Same routing as above: only port 0 copies into the element, and NonCriticalUpdate runs every
  // time.
  if (auto* e = VoiceElement(Info.Voice); e && Info.Port == 0) e->Input = FirstSample(e, 0);
  NonCriticalUpdate();
}

}  // namespace kestrel
