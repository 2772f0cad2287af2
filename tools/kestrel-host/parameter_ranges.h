#pragma once
// The own ranges of a Kestrel plug-in's parameters, read from the design it
// carries, so values can be given as the design's controls show them
// (Cutoff=1200) rather than as the host's 0..1.
#include <string>
#include <vector>

#include "plugin/parameter_control.h"

namespace kestrel::tools {

struct TParameterRange {
  std::string Caption;
  IParameterControl::TKind Kind = IParameterControl::TKind::Fader;
  float Min = 0.0f, Max = 1.0f;
};

// In host parameter order. False, with a reason, when the file carries no
// readable design (not a Kestrel plug-in).
bool ReadParameterRanges(const std::string& PluginPath, std::vector<TParameterRange>& Ranges, std::string& Error);

}  // namespace kestrel::tools
