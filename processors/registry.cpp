#include "editor/panel_controls.h"
#include "engine/custom_processor.h"
#include "engine/factory.h"
#include "plugin/channel_processors.h"
#include "processors/delays/delays.h"
#include "processors/envelopes/envelopes.h"
#include "processors/filters/filter_processors.h"
#include "processors/oscillators/oscillator_processors.h"
#include "processors/maths/maths.h"
#include "processors/utility/utility.h"
#include "processors/midi/midi_processors.h"
#include "processors/mixing/mixing.h"
#include "processors/shapers/shaper_processors.h"
#include "processors/tables/tables.h"
#include "processors/voices/voice_processors.h"

namespace kestrel {

// One line per processor family.
void RegisterAllProcessors(TProcessorFactory& Factory) {
  RegisterChannelProcessors(Factory);
  RegisterCustomProcessors(Factory);
  RegisterMathsProcessors(Factory);
  RegisterUtilityProcessors(Factory);
  RegisterVoiceProcessors(Factory);
  RegisterMidiProcessors(Factory);
  RegisterOscillatorProcessors(Factory);
  RegisterEnvelopeProcessors(Factory);
  RegisterFilterProcessors(Factory);
  RegisterDelayProcessors(Factory);
  RegisterShaperProcessors(Factory);
  RegisterMixingProcessors(Factory);
  RegisterTableProcessors(Factory);
  RegisterPanelControls(Factory);
}

}  // namespace kestrel
