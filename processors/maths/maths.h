#pragma once
// The maths and logic family: registration with the processor factory.

namespace kestrel {

class TProcessorFactory;

void RegisterMathsProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
