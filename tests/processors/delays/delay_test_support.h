#pragma once
// The whole library with a control-rate constant and an audio-rate ramp
// (1, 2, 3, ... per sample) under the ids of classes the delay tests do not
// use.
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel::test {

inline TProcessorFactory& DelayFactory() {
  static TProcessorFactory f = FamilyFactory(RegisterAllProcessors);
  return f;
}

}  // namespace kestrel::test
