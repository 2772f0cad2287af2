/*
 * Registers all delay-family processors with one factory, in a fixed order: the one-sample delay,
 * the delay lines, the waveguides, then the reverb.
 */
#include "engine/factory.h"
#include "processors/delays/delay_processors.h"
#include "processors/delays/delays.h"
#include "processors/delays/one_sample_delay.h"
#include "processors/delays/reverb.h"
#include "processors/delays/waveguides.h"

namespace kestrel {

void RegisterDelayProcessors(TProcessorFactory& Factory) {
  RegisterOneSampleDelay(Factory);
  RegisterDelayLines(Factory);
  RegisterWaveguides(Factory);
  RegisterReverb(Factory);
}

}  // namespace kestrel
