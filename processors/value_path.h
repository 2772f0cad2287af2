#pragma once
// The control-rate step shared by processors whose elements compute from
// their stored values: outside the run lists a change is computed at once
// and passed on, and the element's whole output block carries the result
// for any block reader.
#include "engine/signal_processor.h"

namespace kestrel {

inline void UpdateVoiceValue(TSignalProcessor& P, int Voice) {
  if (P.InRunList || !P.Active) return;
  TDSPControl* e = P.Element(Voice);
  if (!e) return;
  e->Process();
  e->FillBuffer(e->OutBuffer, e->Output);
  P.ChangeInfo.Voice = static_cast<int8_t>(Voice);
  P.ChangeInfo.Value = e->Output;
  P.PropagateChange(P.ChangeInfo, 0);
}

inline void UpdateAllVoiceValues(TSignalProcessor& P) {
  for (int v = 0; v < P.VoiceCount; ++v) UpdateVoiceValue(P, v);
}

}  // namespace kestrel
