/*
 * Fills port texts and ranges from a setup record and holds the control-rate update shared by the
 * utility processors.
 */
#include "processors/utility/utility_processor.h"

namespace kestrel {

void ApplyPortSetup(TSPIOPort* Port, const TPortSetup& Setup) {
  if (!Port) return;
  Port->SetName(Setup.Name);
  Port->SetCaption(Setup.Caption);
  Port->Hint = Setup.Hint;
  Port->MinValue = Setup.Min;
  Port->MaxValue = Setup.Max;
  Port->DefaultValue = Setup.Default;
  Port->Step = Setup.Step;
  Port->Digits = Setup.Display;
}

void TSPUtility::SetTexts(const char* NameText, const char* CaptionText, const char* DescriptionText) {
  Name = NameText;
  SetCaption(CaptionText);
  Description = DescriptionText;
}

void TSPUtility::NonCriticalUpdate() {
  if (InRunList || !Active) return;
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPControl* e = Element(v);
    // Voices without an element or an output block are skipped; each of the others runs one block
    // and sends its first sample out of port 0.
    if (!e || !e->OutBuffer) continue;
    e->BufferProc();
    ChangeInfo.Voice = static_cast<int8_t>(v);
    ChangeInfo.Value = e->OutBuffer[0];
    PropagateChange(ChangeInfo, 0);
  }
}

}  // namespace kestrel
