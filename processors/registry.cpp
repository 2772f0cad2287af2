/*
 * Registers every processor family with the factory in the order of kFamilies. A family name is
 * begun before each register function runs, so the processors that function adds follow that name;
 * the run closes with an empty name.
 */
#include "editor/panel_controls.h"
#include "engine/custom_processor.h"
#include "engine/factory.h"
#include "processors/channels/channel_processors.h"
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

namespace {

// Pairs a family's display name with the function that adds its processors to a factory.
struct TFamily {
  const char* Name;  // as the catalogue and docs/processors.md show it
  void (*Register)(TProcessorFactory&);
};

// One line per processor family.
constexpr TFamily kFamilies[] = {
    {"channels", RegisterChannelProcessors},     {"nested designs", RegisterCustomProcessors},
    {"maths", RegisterMathsProcessors},          {"utility", RegisterUtilityProcessors},
    {"voices", RegisterVoiceProcessors},         {"midi", RegisterMidiProcessors},
    {"oscillators", RegisterOscillatorProcessors}, {"envelopes", RegisterEnvelopeProcessors},
    {"filters", RegisterFilterProcessors},       {"delays", RegisterDelayProcessors},
    {"shapers", RegisterShaperProcessors},       {"mixing", RegisterMixingProcessors},
    {"tables", RegisterTableProcessors},         {"panel controls", RegisterPanelControls},
};

}  // namespace

void RegisterAllProcessors(TProcessorFactory& Factory) {
  // BeginFamily must come before Register in each pass. Swapping the two would file a family's
  // processors under the previous family's name.
  for (const TFamily& f : kFamilies) {
    Factory.BeginFamily(f.Name);
    f.Register(Factory);
  }
  // The run ends on an empty family name rather than leaving "panel controls" as the last one
  // begun.
  Factory.BeginFamily("");
}

}  // namespace kestrel
