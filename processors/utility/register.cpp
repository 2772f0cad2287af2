/*
 * Registers the nine utility processor classes with the processor factory, each under its own
 * numeric id, so that the factory can later create any of them from that id.
 */
#include "engine/factory.h"
#include "processors/utility/conversions.h"
#include "processors/utility/diatonic.h"
#include "processors/utility/limits.h"
#include "processors/utility/relays.h"
#include "processors/utility/utility.h"

namespace kestrel {

void RegisterUtilityProcessors(TProcessorFactory& F) {
  F.Register<TSPPitchToFrequency>(79);
  F.Register<TSPFrequencyToPitch>(80);
  F.Register<TSPClipper>(81);
  F.Register<TSPQuantize>(82);
  F.Register<TSPRelay1>(84);
  F.Register<TSPRelay2>(85);
  F.Register<TSPDiatonicTune1>(87);
  F.Register<TSPMultiRelay>(90);
  F.Register<TSPSyncRelay>(94);
}

}  // namespace kestrel
