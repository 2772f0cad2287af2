#pragma once
// What the engine needs from the plug-in core. The plug-in shell implements
// it; tests use a small fake.
#include "engine/timing.h"

namespace kestrel {

class TSPBAse;

class IPluginCore {
 public:
  virtual ~IPluginCore() = default;
  // The core's timing record; every processor points at it.
  virtual TDSPTimingInfo* CoreTiming() = 0;
  // A stereo output (input) channel processor was created: the core adds
  // two host channels for it.
  virtual void AddOutputChannel(TSPBAse* Processor) = 0;
  virtual void AddInputChannel(TSPBAse* Processor) = 0;
  // The master holds audio while the design changes.
  virtual void SuspendAudio() {}
  virtual void ResumeAudio() {}
};

}  // namespace kestrel
