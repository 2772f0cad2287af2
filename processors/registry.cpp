#include "engine/factory.h"
#include "plugin/channel_processors.h"

namespace kestrel {

// One line per processor family.
void RegisterAllProcessors(TProcessorFactory& Factory) {
  RegisterChannelProcessors(Factory);
}

}  // namespace kestrel
