#pragma once
// The delay family's registration: the one-sample delay, the chain breaks
// and the delay lines.
namespace kestrel {
class TProcessorFactory;
void RegisterDelayProcessors(TProcessorFactory& Factory);
}  // namespace kestrel
