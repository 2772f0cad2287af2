#pragma once
// Designs for the plug-in's end-to-end tests, built in a few lines and
// turned into a design stream, and a host callback that answers what the
// core asks.
#include <cstring>
#include <memory>
#include <vector>

#include "design/design_writer.h"
#include "editor/panel_controls.h"
#include "engine/sp_list.h"
#include "plugin/kestrel_core.h"

namespace kestrel::test {

inline intptr_t KESTREL_VSTCALL QuietHost(vst2::AEffect*, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// A design level under construction.
class TDesignSketch {
 public:
  TDesignSketch() { List.SetIsTopLevel(true); }
  TSPBAse* Add(int TypeId) {
    TProcessorInfo info;
    info.TypeId = TypeId;
    info.Id = ++LastId;
    return List.AddProcessor(info) ? info.Processor : nullptr;
  }
  TSPFader* Fader(const char* Caption, float Min, float Max, float Value, int32_t ParamIndex) {
    auto* f = static_cast<TSPFader*>(Add(26));
    f->Caption = Caption;
    f->Min = Min, f->Max = Max, f->Value = Value, f->ParamIndex = ParamIndex;
    return f;
  }
  static void Connect(TSPBAse* Src, int Out, TSPBAse* Dst, int In) { Dst->ConnectInput(In, Out, Src); }
  std::vector<uint8_t> Stream() { return SaveDesign(List, "1.67"); }

  TSPList List;
  int32_t LastId = 100;
};

// A core set up from a design stream, as the host would see it.
inline std::unique_ptr<TKestrelVSTCore> MakeCore(const std::vector<uint8_t>& Stream, int SampleRate = 44100) {
  auto core = std::make_unique<TKestrelVSTCore>();
  core->SetupFromStream(&QuietHost, Stream);
  core->setSampleRate(static_cast<float>(SampleRate));
  core->resume();
  return core;
}

}  // namespace kestrel::test
