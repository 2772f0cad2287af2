#include "engine/factory.h"
#include "processors/delays/delay_processors.h"
#include "processors/delays/delays.h"
#include "processors/delays/one_sample_delay.h"

namespace kestrel {

void RegisterDelayProcessors(TProcessorFactory& Factory) {
  RegisterOneSampleDelay(Factory);
  RegisterDelayLines(Factory);
}

}  // namespace kestrel
