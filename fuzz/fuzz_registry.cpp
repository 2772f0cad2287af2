// The fuzz build links only the engine and the design reader, with the
// processor classes they own: channel and nested-design processors.
#include "engine/custom_processor.h"
#include "engine/factory.h"
#include "processors/channels/channel_processors.h"

namespace kestrel {

void RegisterAllProcessors(TProcessorFactory& Factory) {
  RegisterChannelProcessors(Factory);
  RegisterCustomProcessors(Factory);
}

}  // namespace kestrel
