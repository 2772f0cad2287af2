#pragma once
// What the engine needs from the plug-in core. The plug-in shell implements
// it; tests use a small fake.
#include <cstdint>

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
  // A panel control bound to host parameter Index changed its value; the
  // host is told (automated while a gesture runs).
  virtual void ControlChanged(int32_t /*Index*/, bool /*Automate*/) {}
  // A mouse gesture on the control of parameter Index starts or ends.
  virtual void BeginEdit(int32_t /*Index*/) {}
  virtual void EndEdit(int32_t /*Index*/) {}
};

}  // namespace kestrel
