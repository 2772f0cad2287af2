#pragma once
// The utility family: registration with the processor factory.

namespace kestrel {

class TProcessorFactory;

void RegisterUtilityProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
